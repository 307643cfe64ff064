// Tokens of the text encoding: names, numbers, quoted strings, <GUID>s and punctuation, with
// "//" and "#" comments. Tokens are views into the file's buffer; numbers are parsed by the
// reader of the member that takes them.
#include <cctype>

#include "platform/xfile/xfile_local.h"

namespace xfile {
namespace {

// Returns the digit's value, or -1 for any character that is not a hex digit.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (36 characters) into a GUID.
bool ParseGuidText(std::string_view s, GUID& out) {
    // Dashes must sit at offsets 8, 13, 18 and 23, and groups are read most significant digit
    // first. The fourth group fills Data4[0..1] and the twelve-digit last group fills Data4[2..7],
    // two digits per byte.
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
    // At most eight digits are read at once, so the value always fits.
    auto hex = [&](std::size_t at, int digits, std::uint64_t& value) {
        value = 0;
        for (int i = 0; i < digits; ++i) {
            int h = HexValue(s[at + static_cast<std::size_t>(i)]);
            if (h < 0) return false;
            value = value << 4 | static_cast<std::uint64_t>(h);
        }
        return true;
    };
    std::uint64_t v = 0;
    if (!hex(0, 8, v)) return false;
    out.Data1 = static_cast<DWORD>(v);
    if (!hex(9, 4, v)) return false;
    out.Data2 = static_cast<WORD>(v);
    if (!hex(14, 4, v)) return false;
    out.Data3 = static_cast<WORD>(v);
    if (!hex(19, 2, v)) return false;
    out.Data4[0] = static_cast<BYTE>(v);
    if (!hex(21, 2, v)) return false;
    out.Data4[1] = static_cast<BYTE>(v);
    for (int i = 0; i < 6; ++i) {
        if (!hex(24 + static_cast<std::size_t>(i) * 2, 2, v)) return false;
        out.Data4[2 + i] = static_cast<BYTE>(v);
    }
    return true;
}

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
// '-' and '.' continue a name but cannot start one, so "a-b.c" is a single name.
bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
}

// Reads the buffer once, left to right; pos_ and line_ are the only state that changes.
class TextTokens final : public TokenSource {
public:
    TextTokens(std::string_view data, std::string origin, std::size_t firstLine)
        : d_(data), origin_(std::move(origin)), line_(firstLine) {}

    Token Next() override {
        SkipSpace();
        Token t;
        t.where = line_;
        // pos_ is checked first because TrailingNuls reads d_[pos_].
        if (pos_ >= d_.size() || TrailingNuls()) {
            t.kind = TokenKind::End;
            return t;
        }
        char c = d_[pos_];
        auto single = [&](TokenKind kind) {
            ++pos_;
            t.kind = kind;
            return t;
        };
        switch (c) {
        case '{': return single(TokenKind::OBrace);
        case '}': return single(TokenKind::CBrace);
        case '[': return single(TokenKind::OBracket);
        case ']': return single(TokenKind::CBracket);
        case '(': return single(TokenKind::OParen);
        case ')': return single(TokenKind::CParen);
        case '>': return single(TokenKind::CAngle);
        case ',': return single(TokenKind::Comma);
        case ';': return single(TokenKind::Semicolon);
        case '"': return QuotedString(t);
        case '<': return AngleOrGuid(t);
        default: break;
        }
        // Tried after the single-character cases and before numbers, so "..." is never read as a
        // number or as dots.
        if (c == '.' && d_.substr(pos_, 3) == "...") {
            pos_ += 3;
            t.kind = TokenKind::Ellipsis;
            return t;
        }
        bool digitNext = pos_ + 1 < d_.size() && std::isdigit(static_cast<unsigned char>(d_[pos_ + 1]));
        // A sign or '.' starts a number only when a digit follows, or, for a sign, when '.' and at
        // least one more character follow. So "-.5" and ".5" are numbers, a lone '.' becomes Dot,
        // and "-x" fails below as an unexpected character.
        if (std::isdigit(static_cast<unsigned char>(c)) || ((c == '-' || c == '+' || c == '.') && digitNext) ||
            ((c == '-' || c == '+') && pos_ + 2 < d_.size() && d_[pos_ + 1] == '.'))
            return NumberToken(t);
        if (c == '.') return single(TokenKind::Dot);
        if (IsNameStart(c)) {
            std::size_t start = pos_;
            while (pos_ < d_.size() && IsNameChar(d_[pos_])) ++pos_;
            t.kind = TokenKind::Name;
            t.text = d_.substr(start, pos_ - start);
            return t;
        }
        // The byte as it is: the message is escaped where it is reported.
        Fail(DXFILEERR_PARSEERROR,
             origin_ + ": line " + std::to_string(line_) + ": unexpected character '" + std::string(1, c) + "'");
    }

    // Positions are line numbers, counted from firstLine.
    std::string Where(std::size_t where) const override { return "line " + std::to_string(where); }
    bool Binary() const override { return false; }
    const std::string& Origin() const override { return origin_; }
    int FloatBytes() const override { return 4; }

private:
    // A block handed over with its C string terminator ends at the NUL.
    bool TrailingNuls() const {
        // Only a NUL followed by nothing but NULs and whitespace ends the tokens; a NUL with text
        // after it falls through to Next's unexpected-character error.
        if (d_[pos_] != '\0') return false;
        for (std::size_t p = pos_; p < d_.size(); ++p)
            if (d_[p] != '\0' && !std::isspace(static_cast<unsigned char>(d_[p]))) return false;
        return true;
    }

    // Comments stop at the newline without taking it, so the next pass counts the line.
    void SkipSpace() {
        while (pos_ < d_.size()) {
            char c = d_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (c == '#' || (c == '/' && pos_ + 1 < d_.size() && d_[pos_ + 1] == '/')) {
                while (pos_ < d_.size() && d_[pos_] != '\n') ++pos_;
            } else {
                return;
            }
        }
    }

    // No escapes are recognised: the text between the quotes is kept as it is, newlines included.
    // A NUL or the end of data before the closing quote fails, reported at the line where the
    // string began.
    Token QuotedString(Token& t) {
        std::size_t startLine = line_;
        std::size_t start = ++pos_;
        while (pos_ < d_.size() && d_[pos_] != '"') {
            if (d_[pos_] == '\0') break;
            if (d_[pos_] == '\n') ++line_;
            ++pos_;
        }
        if (pos_ >= d_.size() || d_[pos_] != '"')
            Fail(DXFILEERR_PARSEERROR,
                 origin_ + ": line " + std::to_string(startLine) + ": string without its closing quote");
        t.kind = TokenKind::String;
        t.text = d_.substr(start, pos_ - start);
        ++pos_;
        return t;
    }

    // Spaces and tabs may surround the 36 GUID characters inside the brackets. When no GUID parses
    // but a hex digit follows '<', the input fails as a malformed GUID; otherwise '<' alone
    // becomes OAngle.
    Token AngleOrGuid(Token& t) {
        std::size_t p = pos_ + 1;
        while (p < d_.size() && (d_[p] == ' ' || d_[p] == '\t')) ++p;
        if (p + 36 <= d_.size() && ParseGuidText(d_.substr(p, 36), t.guid)) {
            std::size_t q = p + 36;
            while (q < d_.size() && (d_[q] == ' ' || d_[q] == '\t')) ++q;
            if (q < d_.size() && d_[q] == '>') {
                pos_ = q + 1;
                t.kind = TokenKind::Guid;
                return t;
            }
        }
        if (p < d_.size() && HexValue(d_[p]) >= 0)
            Fail(DXFILEERR_PARSEERROR, origin_ + ": line " + std::to_string(line_) + ": malformed GUID");
        ++pos_;
        t.kind = TokenKind::OAngle;
        return t;
    }

    // Takes any run of digits, '.', 'e' and signs right after an 'e', without checking its form,
    // so "1.2.3" becomes one Number token for the member reader to judge.
    Token NumberToken(Token& t) {
        std::size_t start = pos_;
        ++pos_;
        while (pos_ < d_.size()) {
            char c = d_[pos_];
            if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E') {
                ++pos_;
            } else if ((c == '-' || c == '+') && (d_[pos_ - 1] == 'e' || d_[pos_ - 1] == 'E')) {
                ++pos_;
            } else {
                break;
            }
        }
        // Some exporters write names that start with a digit ("Frame 3DSRoot").
        if (pos_ < d_.size() && IsNameStart(d_[pos_]) && std::isdigit(static_cast<unsigned char>(d_[start]))) {
            while (pos_ < d_.size() && IsNameChar(d_[pos_])) ++pos_;
            // Only a token that starts with a digit turns into a name: "3DSRoot" is one Name, but
            // "-3abc" stays the Number "-3" and "abc" is read next.
            t.kind = TokenKind::Name;
        } else {
            t.kind = TokenKind::Number;
        }
        t.text = d_.substr(start, pos_ - start);
        return t;
    }

    // A view, not a copy: the buffer must outlive this object and every token, since token text
    // points into it.
    std::string_view d_;
    std::string origin_;
    std::size_t pos_ = 0;
    std::size_t line_;
};

}  // namespace

// Hands back the text reader through the TokenSource interface, with line counting starting at
// firstLine.
std::unique_ptr<TokenSource> MakeTextTokens(std::string_view data, std::string origin, std::size_t firstLine) {
    return std::make_unique<TextTokens>(data, std::move(origin), firstLine);
}

}  // namespace xfile
