// The one rule for bytes a file hands to a log line, stderr or a message box: what a terminal
// could take for a control sequence, what a viewer would not show as it is, and what is not text
// at all, is written as "\xNN".
#include <cstring>
#include <string>
#include <string_view>

#include "platform/win32/bridge.h"
#include "platform/win32/win32.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The length of the well-formed UTF-8 character at the start of text (no overlong form, no
// surrogate, nothing past U+10FFFF), or 0 when there is none.
std::size_t Utf8Length(std::string_view text) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = at(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || at(1) < low || at(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (at(i) < 0x80 || at(i) > 0xBF) return 0;
    return length;
}

// The code point of a well-formed UTF-8 character of length bytes.
char32_t CodePoint(std::string_view text, std::size_t length) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t code = at(0) & kLeadBits[length];
    for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (at(i) & 0x3F);
    return code;
}

// Characters that show nothing or turn the direction of the text after them: a viewer that
// applies them shows the quote, and the rest of its line, other than it is, or one line as two.
// Every format character of Unicode 15 (category Cf), the line and paragraph separators, and
// U+2065, the one code point of the invisible operators' block not yet given out.
struct CodeRange {
    char32_t first;
    char32_t last;
};
constexpr CodeRange kUnseen[] = {
    {0x00AD, 0x00AD},    // soft hyphen
    {0x0600, 0x0605},    // Arabic number signs
    {0x061C, 0x061C},    // Arabic letter mark
    {0x06DD, 0x06DD},    // Arabic end of ayah
    {0x070F, 0x070F},    // Syriac abbreviation mark
    {0x0890, 0x0891},    // Arabic pound and piastre marks above
    {0x08E2, 0x08E2},    // Arabic disputed end of ayah
    {0x180E, 0x180E},    // Mongolian vowel separator
    {0x200B, 0x200F},    // zero widths, direction marks
    {0x2028, 0x202E},    // line and paragraph separators, embeddings, overrides
    {0x2060, 0x206F},    // word joiner, invisible operators, isolates
    {0xFEFF, 0xFEFF},    // zero-width no-break space, the byte order mark
    {0xFFF9, 0xFFFB},    // interlinear annotation marks
    {0x110BD, 0x110BD},  // Kaithi number sign
    {0x110CD, 0x110CD},  // Kaithi number sign above
    {0x13430, 0x1343F},  // Egyptian hieroglyph joiners and enclosures
    {0x1BCA0, 0x1BCA3},  // shorthand format controls
    {0x1D173, 0x1D17A},  // musical beams, ties, slurs and phrases
    {0xE0001, 0xE0001},  // language tag
    {0xE0020, 0xE007F},  // tag characters
};

bool Unseen(char32_t code) {
    for (const CodeRange& range : kUnseen)
        if (code >= range.first && code <= range.last) return true;
    return false;
}

// One character of the escaped text: the bytes of text it stands for and what it writes.
struct Piece {
    std::size_t taken;
    std::size_t length;
    char bytes[4];
};

Piece NextPiece(std::string_view text, bool keepLayout) {
    const unsigned char c = static_cast<unsigned char>(text[0]);
    Piece piece{1, 1, {static_cast<char>(c)}};
    if ((c >= 0x20 && c < 0x7F) || (keepLayout && (c == '\n' || c == '\t'))) return piece;
    if (c >= 0x80) {
        const std::size_t length = Utf8Length(text);
        // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F; some terminals act on them. An
        // escaped lead byte leaves the rest of its character to be escaped as the lone bytes they are.
        const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0;
        if (length > 0 && !c1 && !Unseen(CodePoint(text, length))) {
            piece.taken = piece.length = length;
            std::memcpy(piece.bytes, text.data(), length);
            return piece;
        }
    }
    piece.length = 4;
    piece.bytes[0] = '\\';
    piece.bytes[1] = 'x';
    piece.bytes[2] = kHexDigits[c >> 4];
    piece.bytes[3] = kHexDigits[c & 15];
    return piece;
}

}  // namespace

std::size_t win32_EscapeText(const char* text, std::size_t length, char* out, std::size_t capacity,
                             bool keepLayout) {
    std::string_view rest(text ? text : "", text ? length : 0);
    std::size_t total = 0;
    std::size_t written = 0;
    bool full = false;
    while (!rest.empty()) {
        const Piece piece = NextPiece(rest, keepLayout);
        // Once a piece does not fit, nothing after it is written: the text is cut between characters.
        if (!full && out && written + piece.length < capacity) {
            std::memcpy(out + written, piece.bytes, piece.length);
            written += piece.length;
        } else {
            full = true;
        }
        total += piece.length;
        rest.remove_prefix(piece.taken);
    }
    if (out && capacity > 0) out[written] = '\0';
    return total;
}

namespace win32 {

std::string EscapeText(std::string_view text, bool keepLayout) {
    std::string out(win32_EscapeText(text.data(), text.size(), nullptr, 0, keepLayout), '\0');
    // The terminator lands on the string's own.
    win32_EscapeText(text.data(), text.size(), out.data(), out.size() + 1, keepLayout);
    return out;
}

}  // namespace win32
