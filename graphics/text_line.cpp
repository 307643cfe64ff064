/*
 * Keeps the frame's text lines as a malloc'd list after the sentinel s_head, with s_pTail on the
 * last node. Add zeroes a node, formats into its fixed buffer and links it at the tail. DrawAll
 * walks from the sentinel inside one BeginFontText/EndFontText pair. Clear, Release and ClearAll
 * all run FreeAll, which frees every node and resets the list to empty.
 */
#include "graphics/text_line.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/texture_font.h"

TEXT_LINE TEXT_LINE::s_head;
TEXT_LINE* TEXT_LINE::s_pTail = &TEXT_LINE::s_head;

bool TEXT_LINE::Add(int x, int y, const char* format, ...) {
    auto* line = static_cast<TEXT_LINE*>(std::malloc(sizeof(TEXT_LINE)));
    if (!line) return false;
    // Zero-filling gives an empty string and a null next pointer, so a null format still adds a
    // blank line at the tail.
    std::memset(line, 0, sizeof(TEXT_LINE));
    if (format) {
        // Bounded: a longer text is cut, never written past the line.
        va_list args;
        va_start(args, format);
        std::vsnprintf(line->m_szText, sizeof line->m_szText, format, args);
        va_end(args);
    }
    line->m_nX = x;
    line->m_nY = y;
    s_pTail->m_pNext = line;
    s_pTail = line;
    return true;
}

bool TEXT_LINE::DrawAll() {
    BeginFontText();
    for (TEXT_LINE* line = s_head.m_pNext; line; line = line->m_pNext)
        DrawFontText(line->m_nX, line->m_nY, line->m_szText);
    EndFontText();
    return true;
}

void TEXT_LINE::FreeAll() {
    TEXT_LINE* line = s_head.m_pNext;
    while (line) {
        TEXT_LINE* next = line->m_pNext;
        std::free(line);
        line = next;
    }
    // The tail goes back to the sentinel so the next Add links from s_head.
    s_pTail = &s_head;
    s_head.m_pNext = nullptr;
}

bool TEXT_LINE::Clear() {
    FreeAll();
    return true;
}

bool TEXT_LINE::Release() {
    FreeAll();
    return true;
}

bool TEXT_LINE::ClearAll() {
    FreeAll();
    return true;
}

void TEXT_LINE::Remove(TEXT_LINE* previous, TEXT_LINE* line) {
    if (!previous || !line) return;
    previous->m_pNext = line->m_pNext;
    std::free(line);
}
