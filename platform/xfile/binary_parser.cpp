// Tokens of the binary encoding: little-endian WORD tokens, some followed by a record (name,
// string, integer, GUID, integer list, float list). Keyword tokens come out as the names the text
// encoding spells, so one grammar serves both encodings. Every record is checked against the
// bytes left before it is used.
#include <cstring>

#include "platform/xfile/xfile_local.h"

namespace xfile {
namespace {

// Token codes as they appear in the stream, each a little-endian WORD. Any value not listed here,
// such as 4 or 21, reaches the switch default in Next and fails as an unknown token.
enum : std::uint16_t {
    kTokName = 1,
    kTokString = 2,
    kTokInteger = 3,
    kTokGuid = 5,
    kTokIntegerList = 6,
    kTokFloatList = 7,
    kTokOBrace = 10,
    kTokCBrace = 11,
    kTokOParen = 12,
    kTokCParen = 13,
    kTokOBracket = 14,
    kTokCBracket = 15,
    kTokOAngle = 16,
    kTokCAngle = 17,
    kTokDot = 18,
    kTokComma = 19,
    kTokSemicolon = 20,
    kTokTemplate = 31,
    kTokWord = 40,
    kTokDword = 41,
    kTokFloat = 42,
    kTokDouble = 43,
    kTokChar = 44,
    kTokUchar = 45,
    kTokSword = 46,
    kTokSdword = 47,
    kTokVoid = 48,
    kTokLpstr = 49,
    kTokUnicode = 50,
    kTokCstring = 51,
    kTokArray = 52,
};

// Reads d_ forward once, with pos_ as the cursor. Every read checks the bytes left before it
// moves, so pos_ never passes d_.size() and the subtractions d_.size() - pos_ cannot wrap. base_
// is added to each reported position so positions count from the start of the file rather than the
// start of the body: with base 16, the first token is reported at byte 16.
class BinaryTokens final : public TokenSource {
public:
    BinaryTokens(std::string_view data, std::string origin, std::size_t base, int floatBytes)
        : d_(data), origin_(std::move(origin)), base_(base), floatBytes_(floatBytes) {}

    Token Next() override {
        Token t;
        // The position is taken before the token's code is read, so an error inside a record names
        // the byte where its token began.
        t.where = base_ + pos_;
        if (pos_ >= d_.size()) {
            t.kind = TokenKind::End;
            return t;
        }
        std::uint16_t tok = Word(t.where);
        switch (tok) {
        case kTokName: {
            // A name record is a DWORD length followed by that many bytes, with no terminator. The
            // text is a view into d_, so it stays valid only as long as the data does.
            std::uint32_t count = Dword(t.where);
            if (count == 0) Fail(DXFILEERR_PARSEERROR, Prefix(t.where) + "empty name");
            t.kind = TokenKind::Name;
            t.text = Bytes(count, t.where);
            return t;
        }
        case kTokString: {
            std::uint32_t count = Dword(t.where);
            t.kind = TokenKind::String;
            t.text = Bytes(count, t.where);
            // The terminator is a separator token, written as a DWORD by some writers and as a
            // WORD by others; a zero WORD after it can only be the DWORD's upper half.
            std::uint16_t term = Word(t.where);
            if (term != kTokComma && term != kTokSemicolon)
                Fail(DXFILEERR_PARSEERROR, Prefix(t.where) + "string without a ',' or ';' terminator");
            if (pos_ + 2 <= d_.size() && d_[pos_] == 0 && d_[pos_ + 1] == 0) pos_ += 2;
            return t;
        }
        case kTokInteger:
            t.kind = TokenKind::Integer;
            t.value = Dword(t.where);
            return t;
        case kTokGuid: {
            // A GUID record is 16 bytes. Data1, Data2 and Data3 are read little-endian and Data4
            // is copied as it stands. For example, the bytes 78 56 34 12 give a Data1 of
            // 0x12345678.
            std::string_view raw = Bytes(16, t.where);
            const auto* b = reinterpret_cast<const unsigned char*>(raw.data());
            t.kind = TokenKind::Guid;
            t.guid.Data1 = static_cast<DWORD>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<DWORD>(b[3]) << 24);
            t.guid.Data2 = static_cast<WORD>(b[4] | b[5] << 8);
            t.guid.Data3 = static_cast<WORD>(b[6] | b[7] << 8);
            std::memcpy(t.guid.Data4, b + 8, 8);
            return t;
        }
        case kTokIntegerList:
        case kTokFloatList: {
            std::uint32_t count = Dword(t.where);
            // The product is 64-bit so that a huge count cannot wrap. A count of 0x40000000
            // eight-byte floats asks for 8 GiB, which fails the check below instead of wrapping to
            // a small size. Float width comes from the header and is 4 or 8.
            std::uint64_t bytes = static_cast<std::uint64_t>(count) * (tok == kTokIntegerList ? 4u : FloatBytes());
            if (bytes > d_.size() - pos_)
                Truncated(t.where, std::string(tok == kTokIntegerList ? "an integer" : "a float") + " list of " +
                                       std::to_string(count) + " values");
            t.kind = tok == kTokIntegerList ? TokenKind::IntegerList : TokenKind::FloatList;
            t.value = count;
            // The values are not copied. list points at the first value in d_ and value holds the
            // count; readers decode each entry themselves, so the bytes must outlive the token.
            t.list = reinterpret_cast<const unsigned char*>(d_.data() + pos_);
            pos_ += static_cast<std::size_t>(bytes);
            return t;
        }
        case kTokOBrace: t.kind = TokenKind::OBrace; return t;
        case kTokCBrace: t.kind = TokenKind::CBrace; return t;
        case kTokOParen: t.kind = TokenKind::OParen; return t;
        case kTokCParen: t.kind = TokenKind::CParen; return t;
        case kTokOBracket: t.kind = TokenKind::OBracket; return t;
        case kTokCBracket: t.kind = TokenKind::CBracket; return t;
        case kTokOAngle: t.kind = TokenKind::OAngle; return t;
        case kTokCAngle: t.kind = TokenKind::CAngle; return t;
        case kTokComma: t.kind = TokenKind::Comma; return t;
        case kTokSemicolon: t.kind = TokenKind::Semicolon; return t;
        case kTokDot:
            // Three dot tokens in a row, six bytes in all, become one Ellipsis. The pos_ + 4 bound
            // keeps both peeks inside the data. One dot on its own, or two dots, stays Dot.
            if (pos_ + 4 <= d_.size() && PeekWord(0) == kTokDot && PeekWord(2) == kTokDot) {
                pos_ += 4;
                t.kind = TokenKind::Ellipsis;
            } else {
                t.kind = TokenKind::Dot;
            }
            return t;
        // Keyword tokens come out as Name tokens spelled as in the text encoding, so the grammar
        // tests for "template" or "DWORD" the same way in both encodings.
        case kTokTemplate: return Keyword(t, "template");
        case kTokArray: return Keyword(t, "array");
        case kTokWord: return Keyword(t, "WORD");
        case kTokDword: return Keyword(t, "DWORD");
        case kTokFloat: return Keyword(t, "FLOAT");
        case kTokDouble: return Keyword(t, "DOUBLE");
        case kTokChar: return Keyword(t, "CHAR");
        case kTokUchar: return Keyword(t, "UCHAR");
        case kTokSword: return Keyword(t, "SWORD");
        case kTokSdword: return Keyword(t, "SDWORD");
        case kTokVoid: return Keyword(t, "VOID");
        case kTokLpstr: return Keyword(t, "STRING");
        case kTokUnicode: return Keyword(t, "UNICODE");
        case kTokCstring: return Keyword(t, "CSTRING");
        default: break;
        }
        // Fail throws, so no return is needed after the switch.
        Fail(DXFILEERR_PARSEERROR, Prefix(t.where) + "unknown token " + std::to_string(tok));
    }

    std::string Where(std::size_t where) const override { return "byte " + std::to_string(where); }
    bool Binary() const override { return true; }
    const std::string& Origin() const override { return origin_; }
    int FloatBytes() const override { return floatBytes_; }

private:
    // Every spelling passed here is a string literal, so the view stored in t.text never dangles.
    static Token Keyword(Token& t, std::string_view spelling) {
        t.kind = TokenKind::Name;
        t.text = spelling;
        return t;
    }

    std::string Prefix(std::size_t where) const { return origin_ + ": byte " + std::to_string(where) + ": "; }

    // Reports both where the input ends (base_ + d_.size()) and where the cut item began. With
    // base 16 and a 100-byte body, the message says "cut short at byte 116".
    [[noreturn]] void Truncated(std::size_t where, const std::string& what) const {
        Fail(DXFILEERR_PARSEERROR, origin_ + ": cut short at byte " + std::to_string(base_ + d_.size()) +
                                       ": the file ends inside " + what + " begun at byte " + std::to_string(where));
    }

    // Does no bounds check of its own; each caller first ensures that ahead + 2 bytes remain.
    std::uint16_t PeekWord(std::size_t ahead) const {
        const auto* b = reinterpret_cast<const unsigned char*>(d_.data() + pos_ + ahead);
        return static_cast<std::uint16_t>(b[0] | b[1] << 8);
    }

    std::uint16_t Word(std::size_t where) {
        if (d_.size() - pos_ < 2) Truncated(where, "a token");
        std::uint16_t v = PeekWord(0);
        pos_ += 2;
        return v;
    }

    // Reads little-endian: the bytes 01 02 00 00 give 513. The top byte is widened before the
    // 24-bit shift so that bit 31 never lands in int's sign bit.
    std::uint32_t Dword(std::size_t where) {
        if (d_.size() - pos_ < 4) Truncated(where, "a token's record");
        const auto* b = reinterpret_cast<const unsigned char*>(d_.data() + pos_);
        pos_ += 4;
        return static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24);
    }

    std::string_view Bytes(std::uint32_t count, std::size_t where) {
        // count is compared with the bytes left rather than by forming pos_ + count, so a count
        // near 2^32 cannot wrap the sum.
        if (count > d_.size() - pos_) Truncated(where, "a record of " + std::to_string(count) + " bytes");
        std::string_view s = d_.substr(pos_, count);
        pos_ += count;
        return s;
    }

    std::string_view d_;
    std::string origin_;
    std::size_t base_;
    int floatBytes_;
    std::size_t pos_ = 0;
};

}  // namespace

// Creates the binary token source ParseFile uses. offsetBase is the header length, and floatBytes
// is 4 or 8 as the header gives it.
std::unique_ptr<TokenSource> MakeBinaryTokens(std::string_view data, std::string origin, std::size_t offsetBase,
                                              int floatBytes) {
    return std::make_unique<BinaryTokens>(data, std::move(origin), offsetBase, floatBytes);
}

}  // namespace xfile
