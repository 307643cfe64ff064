// The queued text lines: formatted strings with their screen positions, collected during a frame
// and drawn together with the texture font. The class is node and list at once; callers reach the
// list through the one handle object g_textLines.
#pragma once

constexpr int TEXT_LINE_SIZE = 256;

class TEXT_LINE {
public:
    // Appends one line; the text is cut at 255 characters. False (nothing added) when memory runs out.
    // Nothing in the game calls it.
    bool Add(int x, int y, const char* format, ...) __attribute__((format(printf, 4, 5)));
    // Every line in the order added, with alpha blending off around them.
    bool DrawAll();
    void FreeAll();
    bool Clear();
    bool Release();
    // Same as Clear.
    // Nothing in the game calls it.
    bool ClearAll();
    // Unlinks line after previous and frees it; a caller removing the tail moves the tail first.
    // Nothing in the game calls it.
    void Remove(TEXT_LINE* previous, TEXT_LINE* line);

    char m_szText[TEXT_LINE_SIZE];
    int m_nX;
    int m_nY;
    TEXT_LINE* m_pNext;

    static TEXT_LINE s_head;  // sentinel: its next is the first line
    static TEXT_LINE* s_pTail;
};

// Defined in the system globals module (app/globals.cpp), which constructs the singletons in order.
extern TEXT_LINE g_textLines;
