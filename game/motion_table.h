// A character's motions: numbered frame ranges of its model's one time line, played one frame
// per game frame, looping or stopping at the end, each with a hit value (1: the weapon hurts).
#pragma once

constexpr int MOTION_TABLE_SIZE = 64;
// File names of up to 255 characters.
constexpr int MOTION_NAME_SIZE = 256;

struct MOTION_ENTRY {
    int m_nStart;
    int m_nEnd;
    bool m_bLoop;
    int m_nHit;
};

// No constructor: a table starts as its storage does (zero in a static character, a copy of
// the type's table in an enemy).
class MOTION_TABLE {
public:
    // False, after an OpenError line, when the file does not open (or its name does not fit);
    // false, logged, when its text is damaged. Either way the table is left as it was.
    bool Load(const char* name);
    // The same over text already in memory, NUL-terminated; name is only for the log.
    bool Parse(const char* text, const char* name);
    // Starts motion i over; false, with nothing changed, when the table has no motion i.
    bool Set(int i);
    // One frame on; false, with nothing changed, once a motion that does not loop has ended.
    bool Advance();
    // The current motion has reached its end frame; its hit value drops to 0 then.
    bool AtEnd();
    int GetFrame();
    int GetMotion();
    // Callers treat exactly 1 as active.
    int IsHitActive();
    bool Release();
    // Nothing in the game calls these.
    int GetCount();
    bool SetFrame(int frame);

    int m_nFrame;
    int m_nMotion;
    int m_nHit;
    bool m_bFinished;
    int m_nCount;
    MOTION_ENTRY m_entries[MOTION_TABLE_SIZE];

private:
    bool HasMotion(int i) const;
};
