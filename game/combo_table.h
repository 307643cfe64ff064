// A character's attack combos: lists of motion numbers; attacking while one motion of list 0
// plays starts the next, which chains attacks into a combo.
#pragma once

class MOTION_TABLE;

constexpr int COMBO_LIST_COUNT = 128;
constexpr int COMBO_LIST_LENGTH = 65;

struct COMBO_LIST {
    int m_nLength;
    int m_nMotions[COMBO_LIST_LENGTH];  // -1 ends the combo
};

// No constructor, like the motion table it rides with.
class COMBO_TABLE {
public:
    // False, with nothing logged, when the file does not open; false, logged, when its text is
    // damaged (a negative count or length, or the text ends before the values they call for).
    // Either way the table is left as it was. Counts and lengths above their room keep the
    // first lists and entries.
    bool Load(const char* name);
    // The same over text already in memory, NUL-terminated; name is only for the log.
    bool Parse(const char* text, const char* name);
    // The attack input: false at the combo's last step (a -1 next, or the end of the list).
    bool Step(MOTION_TABLE& motion);
    // Leaves the combo once the motion it stands at no longer plays; false while it does.
    bool Reset(MOTION_TABLE& motion);

    int m_nCount;
    COMBO_LIST m_lists[COMBO_LIST_COUNT];
    int m_nPos;  // position in list 0 of the motion the combo stands at; 0 = not in a combo

private:
    // List 0's entry at pos, or -1 where the list has none.
    int EntryAt(int pos) const;
};
