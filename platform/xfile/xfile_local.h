// The reader's own declarations: tokens (one shape for text and binary), templates, the parsed
// document, and the parser that turns tokens into templates and data objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/xfile/xfile.h"

namespace xfile {

// Thrown inside the reader only; the face turns it into a result code and a message.
struct ParseError {
    HRESULT code;
    std::string message;
};

[[noreturn]] void Fail(HRESULT code, std::string message);

// Limits that keep damaged files from exhausting the stack or the memory.
constexpr int kMaxObjectDepth = 128;
constexpr int kMaxTemplateDepth = 64;

// ---- Tokens ----

enum class TokenKind : std::uint8_t {
    End,
    Name,         // identifiers and keywords (binary keyword tokens arrive spelled as in text)
    String,       // text without its quotes
    Number,       // text number, unparsed
    Integer,      // binary TOKEN_INTEGER
    IntegerList,  // binary list of DWORDs
    FloatList,    // binary list of floats or doubles (the file's float size)
    Guid,
    OBrace,
    CBrace,
    OBracket,
    CBracket,
    OParen,
    CParen,
    OAngle,
    CAngle,
    Comma,
    Semicolon,
    Dot,
    Ellipsis,
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::string_view text;                 // Name, String, Number
    std::uint32_t value = 0;               // Integer; the count of a list
    const unsigned char* list = nullptr;   // list data, little-endian
    GUID guid{};
    std::size_t where = 0;                 // line (text) or byte offset (binary)
};

class TokenSource {
public:
    virtual ~TokenSource() = default;
    // The next token; throws ParseError on a lexical fault.
    virtual Token Next() = 0;
    // "line 12" or "byte 345" for a token's where.
    virtual std::string Where(std::size_t where) const = 0;
    virtual bool Binary() const = 0;
    virtual int FloatBytes() const = 0;
    virtual const std::string& Origin() const = 0;
};

// Text tokens of data after the 16-byte header (text_parser.cpp).
std::unique_ptr<TokenSource> MakeTextTokens(std::string_view data, std::string origin, std::size_t firstLine);
// Binary tokens (binary_parser.cpp); offsets are reported from offsetBase.
std::unique_ptr<TokenSource> MakeBinaryTokens(std::string_view data, std::string origin, std::size_t offsetBase,
                                              int floatBytes);

// MSZIP-compressed body (after the 16-byte header) to the uncompressed body (mszip.cpp).
std::string InflateMszip(std::string_view body, const std::string& origin);

// ---- Templates ----

enum class Primitive : std::uint8_t { Word, Dword, Float, Double, Char, Uchar, Sword, Sdword, String };

struct Template;

struct Dimension {
    std::uint32_t fixed = 0;
    int member = -1;  // index of the earlier member holding the size, or -1 for a fixed size
};

struct Member {
    std::string name;
    bool primitive = true;
    Primitive type = Primitive::Dword;
    std::shared_ptr<const Template> nested;
    bool array = false;
    std::vector<Dimension> dims;
};

enum class Restriction : std::uint8_t { Closed, Open, Restricted };

struct AllowedChild {
    std::string name;
    GUID guid{};
    bool hasGuid = false;
};

struct Template {
    std::string name;
    GUID guid{};
    std::vector<Member> members;
    Restriction restriction = Restriction::Closed;
    std::vector<AllowedChild> allowed;
    int depth = 1;  // nesting depth of template members
};

// ASCII letters compared without case, as names in .x files are.
bool EqualsNoCase(std::string_view a, std::string_view b);

class TemplateSet {
public:
    const std::shared_ptr<const Template>* Find(std::string_view name) const;
    void Add(std::shared_ptr<const Template> tmpl);

private:
    // Exporters differ in the case they spell template names with, so names match without it.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const;
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return EqualsNoCase(a, b); }
    };
    std::unordered_map<std::string, std::shared_ptr<const Template>, Hash, Equal> byName_;
};

// ---- The parsed document ----

struct MemberSlot {
    std::string_view name;  // into the template, which the node keeps alive
    std::size_t offset = 0;
    std::size_t size = 0;
};

struct Node {
    bool reference = false;
    std::string name;
    GUID id{};
    // Data objects.
    std::shared_ptr<const Template> tmpl;
    std::vector<unsigned char> data;
    std::vector<MemberSlot> members;
    std::vector<Node*> children;
    // References.
    bool byIdOnly = false;
    Node* target = nullptr;
};

// The text of STRING members, in chunks, so that a file of many short strings stays small.
class StringArena {
public:
    const char* Store(std::string_view s);

private:
    std::vector<std::unique_ptr<char[]>> chunks_;
    char* shared_ = nullptr;  // the chunk short strings go into
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
};

struct Document {
    std::string origin;                        // the file as the caller named it, or "(memory)"
    std::vector<std::unique_ptr<Node>> nodes;  // every node, in file order
    std::vector<Node*> top;                    // top-level data objects
    StringArena strings;
};

// Parses a whole .x file (header included): its template declarations are added to templates,
// its data objects to doc. origin names the file in messages.
void ParseFile(std::string_view file, const std::string& origin, TemplateSet& templates, Document& doc);

// A data object handed out to the caller (one reference), sharing the document.
IDirectXFileData* NewDataObject(std::shared_ptr<const Document> doc, const Node* node);

// The grammar over tokens: template declarations (templates.cpp) and data objects (data_object.cpp).
class Parser {
public:
    Parser(TokenSource& tokens, TemplateSet& templates, Document& doc, std::size_t inputSize);
    void ParseAll();

private:
    const Token& Peek();
    Token Take();
    Token Expect(TokenKind kind, const char* what);
    [[noreturn]] void FailAt(const Token& at, HRESULT code, const std::string& message);

    // templates.cpp
    void ParseTemplate();
    void ParseMember(Template& tmpl);
    void ParseRestrictions(Template& tmpl);

    // data_object.cpp
    Node* ParseObject(int depth);
    Node* ParseReference(const Token& open);
    void Flatten(const Template& tmpl, Node& node, bool top);
    void ReadPrimitive(Primitive type, Node& node, std::int64_t* integer);
    std::int64_t NextInteger(Primitive type);
    double NextFloat();
    std::string_view NextString();
    bool NextListValue(TokenKind kind);
    void CheckChild(const Node& parent, const Token& at, const Template* child);
    [[noreturn]] void FailValue(const Token& at, const char* expected);
    void ExpectValuesDone(const Template& tmpl);
    void ResolveReferences();

    TokenSource& tokens_;
    TemplateSet& templates_;
    Document& doc_;
    Token peeked_;
    bool hasPeeked_ = false;
    // The binary list being consumed by values.
    Token list_;
    std::uint32_t listIndex_ = 0;
    const std::string* member_ = nullptr;  // the member being read, for messages
    const Template* reading_ = nullptr;
    std::uint64_t elementBudget_;
};

bool IsPrimitiveName(std::string_view name, Primitive& type);
// A whole text token as a signed integer ("+" allowed).
bool ParseTextInteger(std::string_view text, std::int64_t& value);

}  // namespace xfile
