// Integer sequences read from a text file, each a list of (value, duration) entries, played one
// tick per call: the value to use now, for example a sprite cell. A value of -1 ends a sequence
// on its last real value, -2 rewinds it. Nothing in the game calls it: the game's design keeps
// it, and only tests and fuzz targets use it.
#pragma once

constexpr int PATTERN_END_HOLD = -1;
constexpr int PATTERN_END_REWIND = -2;
// Counts above these are taken for a damaged file.
constexpr int PATTERN_SEQUENCE_MAX = 4096;
constexpr int PATTERN_ENTRY_MAX = 65536;
constexpr int PATTERN_PLAYING = 0x01;

struct PATTERN_ENTRY {
    int m_nValue;
    int m_nWait;
};

struct PATTERN_SEQUENCE {
    int m_nCount;
    PATTERN_ENTRY* m_pEntries;
};

class PATTERN {
public:
    PATTERN();
    ~PATTERN();
    PATTERN(const PATTERN&) = delete;
    PATTERN& operator=(const PATTERN&) = delete;

    // False when the file does not open, or (with a log line) when it is damaged; the sequences
    // loaded before stay then.
    bool Load(const char* path);
    // One tick; 0 outside the sequences and entries loaded.
    int Step();
    int GetValue();
    bool SetSequence(int n);
    bool Play(int start);
    bool IsStopped();
    int GetSequence();
    int GetPosition();
    // Does nothing.
    bool Init();
    // Frees the sequences.
    void Release();

    int m_nSequences;
    int m_nFlags;
    int m_nTick;
    int m_nPosition;
    int m_nSequence;
    PATTERN_SEQUENCE* m_pSequences;
};
