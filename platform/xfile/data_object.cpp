// Data objects: parsing an object against its template (values flattened into a packed buffer,
// then child objects and references), resolving references by name once the whole file is read,
// and the IDirectXFileData and IDirectXFileDataReference objects handed to the caller.
#include <atomic>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/win32/com_object.h"
#include "platform/xfile/xfile_local.h"

namespace xfile {
namespace {

// Names a token for error messages such as "expected '{', found a string". A Name token is quoted
// with its own text; other value tokens say only what kind they are, except Number and Integer,
// which also give their value.
std::string Describe(const Token& t) {
    switch (t.kind) {
    case TokenKind::End: return "the end of the file";
    case TokenKind::Name: {
        // Built piece by piece: GCC 12 at -O3 warns falsely on "'" + std::string(...).
        std::string quoted = "'";
        quoted.append(t.text.data(), t.text.size());
        quoted += '\'';
        return quoted;
    }
    case TokenKind::String: return "a string";
    case TokenKind::Number: return "the number " + std::string(t.text);
    case TokenKind::Integer: return "the integer " + std::to_string(t.value);
    case TokenKind::IntegerList: return "an integer list";
    case TokenKind::FloatList: return "a float list";
    case TokenKind::Guid: return "a GUID";
    case TokenKind::OBrace: return "'{'";
    case TokenKind::CBrace: return "'}'";
    case TokenKind::OBracket: return "'['";
    case TokenKind::CBracket: return "']'";
    case TokenKind::OParen: return "'('";
    case TokenKind::CParen: return "')'";
    case TokenKind::OAngle: return "'<'";
    case TokenKind::CAngle: return "'>'";
    case TokenKind::Comma: return "','";
    case TokenKind::Semicolon: return "';'";
    case TokenKind::Dot: return "'.'";
    case TokenKind::Ellipsis: return "'...'";
    }
    return "a token";
}

// Spells a primitive as the grammar does, for "does not fit member" messages.
const char* TypeName(Primitive p) {
    switch (p) {
    case Primitive::Word: return "WORD";
    case Primitive::Dword: return "DWORD";
    case Primitive::Float: return "FLOAT";
    case Primitive::Double: return "DOUBLE";
    case Primitive::Char: return "CHAR";
    case Primitive::Uchar: return "UCHAR";
    case Primitive::Sword: return "SWORD";
    case Primitive::Sdword: return "SDWORD";
    case Primitive::String: return "STRING";
    }
    return "?";
}

// Adds the value's bytes in host order to the end of the packed buffer. This is how every member
// value reaches node.data, with no padding between values.
template <typename T>
void Append(std::vector<unsigned char>& out, T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// Reads entry i of a binary integer list, 4 bytes little-endian. Bounds come from the caller:
// NextInteger reads only after NextListValue has confirmed listIndex_ < list_.value.
std::uint32_t ListDword(const Token& list, std::uint32_t i) {
    const unsigned char* b = list.list + static_cast<std::size_t>(i) * 4;
    return static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24);
}

}  // namespace

// Every parse error throws a ParseError. Guarded in enum_object.cpp catches it and turns it into a
// result code and a message line.
[[noreturn]] void Fail(HRESULT code, std::string message) { throw ParseError{code, std::move(message)}; }

// Gives each string a NUL-terminated copy whose address stays fixed for the arena's life, since a
// chunk once allocated never moves. Strings needing more than 4096 bytes get a chunk of their own.
// Shorter ones are bumped into a shared 64 KiB chunk. When that chunk has too little room left, a
// new one is started and the rest of the old one is left unused. For example, with used_ at 65530,
// a 10-byte string needs 11 bytes, so it opens a new chunk.
const char* StringArena::Store(std::string_view s) {
    constexpr std::size_t kChunk = 64 * 1024;
    std::size_t need = s.size() + 1;
    char* at;
    if (need > kChunk / 16) {
        chunks_.push_back(std::make_unique<char[]>(need));
        at = chunks_.back().get();
    } else {
        if (capacity_ - used_ < need) {
            chunks_.push_back(std::make_unique<char[]>(kChunk));
            shared_ = chunks_.back().get();
            used_ = 0;
            capacity_ = kChunk;
        }
        at = shared_ + used_;
        used_ += need;
    }
    std::memcpy(at, s.data(), s.size());
    at[s.size()] = '\0';
    return at;
}

// elementBudget_ limits the total number of array elements in the whole file to 16 per input byte
// plus 1 Mi. A 1000-byte body allows 16000 + 1048576 = 1064576 elements, so a small file cannot
// claim enormous arrays.
Parser::Parser(TokenSource& tokens, TemplateSet& templates, Document& doc, std::size_t inputSize)
    : tokens_(tokens), templates_(templates), doc_(doc), elementBudget_(inputSize * 16 + (1u << 20)) {}

// One token of lookahead. The returned reference is to peeked_, which the next Peek after a Take
// overwrites, so a caller that keeps a token across further parsing must copy it.
const Token& Parser::Peek() {
    if (!hasPeeked_) {
        peeked_ = tokens_.Next();
        hasPeeked_ = true;
    }
    return peeked_;
}

// Returns a copy and clears the flag, so the following Peek pulls a fresh token from the source.
Token Parser::Take() {
    Peek();
    hasPeeked_ = false;
    return peeked_;
}

Token Parser::Expect(TokenKind kind, const char* what) {
    Token t = Take();
    if (t.kind != kind) FailAt(t, DXFILEERR_PARSEERROR, std::string("expected ") + what + ", found " + Describe(t));
    return t;
}

// When the failing token is End, the message says "cut short at" before the position, since the
// input ran out mid-object.
void Parser::FailAt(const Token& at, HRESULT code, const std::string& message) {
    // A file that stops inside an object is most likely cut short; say so first.
    const std::string cut = at.kind == TokenKind::End ? "cut short at " : "";
    Fail(code, tokens_.Origin() + ": " + cut + tokens_.Where(at.where) + ": " + message);
}

// Stray ',' and ';' between top-level items are skipped. References are resolved only after the
// whole file is read, so a reference may name an object that appears later in the file.
void Parser::ParseAll() {
    for (;;) {
        const Token& t = Peek();
        if (t.kind == TokenKind::End) break;
        if (t.kind == TokenKind::Semicolon || t.kind == TokenKind::Comma) {
            Take();
        } else if (t.kind == TokenKind::Name && t.text == "template") {
            Take();
            ParseTemplate();
        } else if (t.kind == TokenKind::Name) {
            doc_.top.push_back(ParseObject(0));
        } else {
            FailAt(t, DXFILEERR_PARSEERROR, "expected a template or a data object, found " + Describe(t));
        }
    }
    ResolveReferences();
}

// Nodes are owned by doc_.nodes and linked by raw pointer, so a node keeps its address while the
// document lives. The name may be a Name or a Number token, so a digit-only name is accepted. The
// optional GUID must come directly after the '{'.
Node* Parser::ParseObject(int depth) {
    Token type = Take();
    if (depth >= kMaxObjectDepth)
        FailAt(type, DXFILEERR_PARSEERROR, "objects nest deeper than " + std::to_string(kMaxObjectDepth));
    const auto* tmpl = templates_.Find(type.text);
    if (!tmpl) FailAt(type, DXFILEERR_NOTEMPLATE, "unknown template " + std::string(type.text));
    doc_.nodes.push_back(std::make_unique<Node>());
    Node* node = doc_.nodes.back().get();
    node->tmpl = *tmpl;
    if (Peek().kind == TokenKind::Name || Peek().kind == TokenKind::Number) node->name = std::string(Take().text);
    Expect(TokenKind::OBrace, "'{' after the object's name");
    if (Peek().kind == TokenKind::Guid) node->id = Take().guid;

    // The values are read before any children. ExpectValuesDone then rejects binary list values
    // left over past the template's members and resets the list state, so a list never carries
    // into the next object.
    Flatten(*node->tmpl, *node, true);
    ExpectValuesDone(*node->tmpl);

    for (;;) {
        const Token& t = Peek();
        switch (t.kind) {
        case TokenKind::CBrace: Take(); return node;
        case TokenKind::Semicolon:
        case TokenKind::Comma: Take(); break;
        case TokenKind::OBrace: {
            Token open = Take();
            CheckChild(*node, open, nullptr);
            node->children.push_back(ParseReference(open));
            break;
        }
        case TokenKind::Name: {
            // The name token is copied because ParseObject's own Peek and Take overwrite the token
            // that t refers to.
            Token at = t;
            const auto* child = templates_.Find(at.text);
            if (!child) FailAt(at, DXFILEERR_NOTEMPLATE, "unknown template " + std::string(at.text));
            // The restriction is checked before the child is parsed, so a disallowed child fails
            // at its type name.
            CheckChild(*node, at, child->get());
            node->children.push_back(ParseObject(depth + 1));
            break;
        }
        // FailAt always throws, through Fail, so the End case never falls into the list cases
        // below.
        case TokenKind::End:
            FailAt(t, DXFILEERR_PARSEERROR, "file ends inside a " + node->tmpl->name + " object");
        case TokenKind::IntegerList:
        case TokenKind::FloatList:
            // A non-empty list here falls through and is reported as surplus values.
            if (t.value == 0) {  // an empty list a writer left after the last member
                Take();
                break;
            }
            [[fallthrough]];
        case TokenKind::Number:
        case TokenKind::Integer:
        case TokenKind::String:
            FailAt(t, DXFILEERR_PARSEERROR,
                   "a " + node->tmpl->name + " object holds more values than its template takes");
        default:
            FailAt(t, DXFILEERR_PARSEERROR, "unexpected " + Describe(t) + " in a " + node->tmpl->name + " object");
        }
    }
}

// An Open template takes any child and a Closed template takes none. A restricted template takes a
// child only when it matches an allowed entry, either by name ignoring case or by GUID. A
// reference, where child is null, passes a restricted parent unchecked.
void Parser::CheckChild(const Node& parent, const Token& at, const Template* child) {
    const Template& p = *parent.tmpl;
    if (p.restriction == Restriction::Open) return;
    if (p.restriction == Restriction::Closed)
        FailAt(at, DXFILEERR_BADOBJECT, "template " + p.name + " takes no child objects");
    if (!child) return;  // a reference: its target is not known yet
    for (const AllowedChild& a : p.allowed)
        if (EqualsNoCase(a.name, child->name) || (a.hasGuid && a.guid == child->guid)) return;
    FailAt(at, DXFILEERR_BADOBJECT, "template " + p.name + " does not take " + child->name + " objects");
}

// Accepts "{ name }", "{ GUID }" or "{ name GUID }". When a name is present, ResolveReferences
// matches by name only; the GUID is used for matching only when no name was given.
Node* Parser::ParseReference(const Token& open) {
    doc_.nodes.push_back(std::make_unique<Node>());
    Node* ref = doc_.nodes.back().get();
    ref->reference = true;
    if (Peek().kind == TokenKind::Name || Peek().kind == TokenKind::Number) ref->name = std::string(Take().text);
    bool hasId = false;
    if (Peek().kind == TokenKind::Guid) {
        ref->id = Take().guid;
        hasId = true;
    }
    if (ref->name.empty() && !hasId) FailAt(open, DXFILEERR_BADDATAREFERENCE, "a reference names no object");
    ref->byIdOnly = ref->name.empty();
    Expect(TokenKind::CBrace, "'}' after the reference");
    return ref;
}

// Reads the members of tmpl in order and appends their values to node.data, recursing into nested
// templates. reading_ and member_ name the current template and member for error messages;
// reading_ is restored on the way out. values[i] keeps the integer read for scalar member i, so
// that a later dimension can use it as an array size. Only a top-level call records member slots,
// so GetData can look up top-level members by name but not nested ones.
void Parser::Flatten(const Template& tmpl, Node& node, bool top) {
    const Template* outer = reading_;
    reading_ = &tmpl;
    // Integer members seen so far, for the array sizes that name them.
    std::int64_t local[64];
    std::vector<std::int64_t> spill;
    std::int64_t* values = local;
    if (tmpl.members.size() > std::size(local)) {
        spill.resize(tmpl.members.size());
        values = spill.data();
    }
    for (std::size_t i = 0; i < tmpl.members.size(); ++i) {
        const Member& m = tmpl.members[i];
        member_ = &m.name;
        std::size_t start = node.data.size();
        std::uint64_t count = 1;
        if (m.array) {
            for (const Dimension& d : m.dims) {
                // The size is the value of an earlier integer member when d.member is set,
                // otherwise the fixed size.
                std::int64_t size = d.member >= 0 ? values[d.member] : d.fixed;
                if (size < 0)
                    FailAt(Peek(), DXFILEERR_BADARRAYSIZE,
                           "array " + m.name + " of template " + tmpl.name + " has a negative size");
                auto n = static_cast<std::uint64_t>(size);
                // The check is made as count > budget / n so that the product never overflows. For
                // dims 3 and 4 with a budget of 100: 1 ≤ 33 gives a count of 3, then 3 ≤ 25 gives
                // 12, and the budget drops to 88. A zero dimension skips the check and leaves the
                // count at 0, so no elements are read.
                if (n != 0 && count > elementBudget_ / n)
                    FailAt(Peek(), DXFILEERR_BADARRAYSIZE,
                           "array " + m.name + " of template " + tmpl.name + " is too large for the file (" +
                               std::to_string(size) + " elements)");
                count *= n;
            }
            elementBudget_ -= count;
        }
        for (std::uint64_t k = 0; k < count; ++k) {
            if (m.primitive)
                ReadPrimitive(m.type, node, m.array ? nullptr : &values[i]);
            else
                Flatten(*m.nested, node, false);
            // A nested Flatten changes member_ to its own members, so it is set back to this
            // member before the next element.
            member_ = &m.name;
        }
        // Array and nested members leave no integer behind. Their slot is set to 0 so that a
        // dimension naming them reads 0 rather than an unset value.
        if (!m.primitive || m.array) values[i] = 0;
        if (top) node.members.push_back({m.name, start, node.data.size() - start});
    }
    reading_ = outer;
}

// Stores signed types as the unsigned bit pattern of the same width: an SWORD of -1 is stored as
// 0xFFFF. A STRING member stores a pointer into doc_.strings, so the buffer holds a pointer-sized
// value that stays valid while the document lives. integerOut receives the value read for scalar
// integer members.
void Parser::ReadPrimitive(Primitive type, Node& node, std::int64_t* integerOut) {
    std::int64_t scratch = 0;
    std::int64_t* integer = integerOut ? integerOut : &scratch;
    switch (type) {
    case Primitive::Word: Append(node.data, static_cast<std::uint16_t>(*integer = NextInteger(type))); return;
    case Primitive::Sword: Append(node.data, static_cast<std::uint16_t>(*integer = NextInteger(type))); return;
    case Primitive::Dword: Append(node.data, static_cast<std::uint32_t>(*integer = NextInteger(type))); return;
    case Primitive::Sdword: Append(node.data, static_cast<std::uint32_t>(*integer = NextInteger(type))); return;
    case Primitive::Char:
    case Primitive::Uchar: Append(node.data, static_cast<std::uint8_t>(*integer = NextInteger(type))); return;
    case Primitive::Float: {
        double v = NextFloat();
        // Out-of-range values become infinities rather than undefined conversions.
        float f = std::isfinite(v) && std::fabs(v) > FLT_MAX ? (v > 0 ? HUGE_VALF : -HUGE_VALF) : static_cast<float>(v);
        Append(node.data, f);
        return;
    }
    case Primitive::Double: Append(node.data, NextFloat()); return;
    case Primitive::String: {
        Append(node.data, doc_.strings.Store(NextString()));
        return;
    }
    }
}

// Names the member and template being read; either part is left blank when it is not set.
void Parser::FailValue(const Token& at, const char* expected) {
    FailAt(at, DXFILEERR_PARSEERROR,
           std::string("expected ") + expected + " for member " + (member_ ? *member_ : std::string()) +
               " of template " + (reading_ ? reading_->name : std::string()) + ", found " + Describe(at));
}

// Moves to the next value of a binary list of the given kind, taking a new list when the current
// one is used up. False when the next token is not such a list (it stays peeked).
bool Parser::NextListValue(TokenKind kind) {
    // A list that still has values but is of the other kind fails here. For example, a FLOAT
    // member that meets an integer list is reported as expecting a float.
    for (;;) {
        if (list_.kind != TokenKind::End && listIndex_ < list_.value) {
            if (list_.kind != kind) FailValue(list_, kind == TokenKind::IntegerList ? "an integer" : "a float");
            return true;
        }
        const Token& t = Peek();
        if (t.kind == TokenKind::Comma || t.kind == TokenKind::Semicolon) {
            Take();
            continue;
        }
        if (t.kind != TokenKind::IntegerList && t.kind != TokenKind::FloatList) return false;
        list_ = Take();
        listIndex_ = 0;
    }
}

std::int64_t Parser::NextInteger(Primitive type) {
    // The range allows both signed and unsigned spellings of each width, since hi is always 2^bits
    // - 1. CHAR takes -128 to 255, WORD takes 0 to 65535, and SDWORD takes -2^31 to 2^32 - 1.
    bool isSigned = type == Primitive::Sword || type == Primitive::Sdword || type == Primitive::Char;
    int bits = type == Primitive::Word || type == Primitive::Sword ? 16
               : type == Primitive::Char || type == Primitive::Uchar ? 8
                                                                     : 32;
    std::int64_t v = 0;
    Token at;
    if (tokens_.Binary()) {
        if (NextListValue(TokenKind::IntegerList)) {
            at = list_;
            std::uint32_t raw = ListDword(list_, listIndex_++);
            // For signed types the 32-bit raw value is read as two's complement: 0xFFFFFFFF gives
            // -1 for SDWORD and 4294967295 for DWORD.
            v = isSigned ? static_cast<std::int32_t>(raw) : static_cast<std::int64_t>(raw);
        } else {
            // When no integer list is next, a lone Integer token can carry the value instead.
            at = Take();
            if (at.kind != TokenKind::Integer) FailValue(at, "an integer");
            v = isSigned ? static_cast<std::int32_t>(at.value) : static_cast<std::int64_t>(at.value);
        }
    } else {
        while (Peek().kind == TokenKind::Comma || Peek().kind == TokenKind::Semicolon) Take();
        at = Take();
        if (at.kind != TokenKind::Number || !ParseTextInteger(at.text, v)) FailValue(at, "an integer");
    }
    std::int64_t lo = isSigned ? -(std::int64_t{1} << (bits - 1)) : 0;
    std::int64_t hi = (std::int64_t{1} << bits) - 1;
    if (v < lo || v > hi)
        FailAt(at, DXFILEERR_BADVALUE,
               "value " + std::to_string(v) + " does not fit member " + (member_ ? *member_ : std::string()) + " (" +
                   TypeName(type) + ")");
    return v;
}

double Parser::NextFloat() {
    if (tokens_.Binary()) {
        if (!NextListValue(TokenKind::FloatList)) FailValue(Peek(), "a float");
        // Entries are FloatBytes() wide, 4 or 8 as the header set, and are copied in host byte
        // order.
        const unsigned char* b = list_.list + static_cast<std::size_t>(listIndex_++) * tokens_.FloatBytes();
        if (tokens_.FloatBytes() == 8) {
            double d;
            std::memcpy(&d, b, 8);
            return d;
        }
        float f;
        std::memcpy(&f, b, 4);
        return f;
    }
    while (Peek().kind == TokenKind::Comma || Peek().kind == TokenKind::Semicolon) Take();
    Token at = Take();
    if (at.kind != TokenKind::Number) FailValue(at, "a number");
    std::string_view s = at.text;
    // The leading '+' is dropped because from_chars does not accept it.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    double d = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    // An out-of-range text value such as "1e400" is accepted and read again by strtod, which gives
    // an infinity or a tiny value instead of failing. Trailing characters, as in "1.5x", fail the
    // second test below.
    if (ec == std::errc::result_out_of_range) {
        d = std::strtod(std::string(s).c_str(), nullptr);  // infinity or a tiny value, as C reads it
    } else if (ec != std::errc() || end != s.data() + s.size()) {
        FailValue(at, "a number");
    }
    return d;
}

std::string_view Parser::NextString() {
    // In binary input a string is its own token. A string member met while a number list still has
    // values therefore fails, because the values would be out of step with the members.
    if (tokens_.Binary() && list_.kind != TokenKind::End && listIndex_ < list_.value) FailValue(list_, "a string");
    while (Peek().kind == TokenKind::Comma || Peek().kind == TokenKind::Semicolon) Take();
    Token at = Take();
    if (at.kind != TokenKind::String) FailValue(at, "a string");
    return at.text;
}

void Parser::ExpectValuesDone(const Template& tmpl) {
    if (list_.kind != TokenKind::End && listIndex_ < list_.value)
        FailAt(list_, DXFILEERR_PARSEERROR, "a " + tmpl.name + " object holds more values than its template takes");
    list_ = Token{};
    listIndex_ = 0;
}

void Parser::ResolveReferences() {
    std::unordered_map<std::string_view, Node*> byName;
    for (const auto& n : doc_.nodes)
        if (!n->reference && !n->name.empty()) byName.emplace(n->name, n.get());
    for (const auto& n : doc_.nodes) {
        if (!n->reference) continue;
        if (!n->byIdOnly) {
            auto it = byName.find(n->name);
            n->target = it == byName.end() ? nullptr : it->second;
        } else {
            for (const auto& d : doc_.nodes) {
                if (!d->reference && d->id == n->id) {
                    n->target = d.get();
                    break;
                }
            }
        }
    }
}

// ---- The objects handed to the caller ----

namespace {

// Follows a query-then-copy protocol. A null buffer stores the needed size, including the NUL, in
// *size; a buffer that is too small fails. For "Box", need is 4. An empty name gives a size of 0
// and an empty string when a buffer is present.
HRESULT CopyName(const std::string& name, LPSTR buffer, LPDWORD size) {
    if (!size) return DXFILEERR_BADVALUE;
    if (name.empty()) {
        if (buffer && *size > 0) buffer[0] = '\0';
        *size = 0;
        return DXFILE_OK;
    }
    DWORD need = static_cast<DWORD>(name.size() + 1);
    if (!buffer) {
        *size = need;
        return DXFILE_OK;
    }
    if (*size < need) return DXFILEERR_BADVALUE;
    std::memcpy(buffer, name.c_str(), need);
    *size = need;
    return DXFILE_OK;
}

// Holds the document by shared_ptr so that node_ and the data it points into stay valid for as
// long as any returned object lives. nextChild_ is this object's own cursor over node_'s children.
class DataObject final : public win32::ComObject<IDirectXFileData, IID_IDirectXFileData, IID_IDirectXFileObject> {
public:
    DataObject(std::shared_ptr<const Document> doc, const Node* node) : doc_(std::move(doc)), node_(node) {}

    HRESULT GetName(LPSTR name, LPDWORD size) override { return CopyName(node_->name, name, size); }
    HRESULT GetId(LPGUID id) override {
        if (!id) return DXFILEERR_BADVALUE;
        *id = node_->id;
        return DXFILE_OK;
    }
    const std::string& Origin() const { return doc_->origin; }

    // A null member name returns the whole packed buffer. Otherwise the name must match a
    // top-level member exactly, with case counting. A size of zero yields a null pointer. The
    // const_cast exists only because the interface hands out a non-const pointer; the data is
    // shared by every object over the same node.
    HRESULT GetData(LPCSTR member, DWORD* size, void** data) override {
        if (!size || !data) return DXFILEERR_BADVALUE;
        auto* base = const_cast<unsigned char*>(node_->data.data());
        if (!member) {
            *size = static_cast<DWORD>(node_->data.size());
            *data = node_->data.empty() ? nullptr : base;
            return DXFILE_OK;
        }
        for (const MemberSlot& slot : node_->members) {
            if (slot.name == member) {
                *size = static_cast<DWORD>(slot.size);
                *data = slot.size == 0 ? nullptr : base + slot.offset;
                return DXFILE_OK;
            }
        }
        *size = 0;
        *data = nullptr;
        return DXFILEERR_NOTFOUND;
    }

    HRESULT GetType(const GUID** type) override {
        if (!type) return DXFILEERR_BADVALUE;
        *type = &node_->tmpl->guid;
        return DXFILE_OK;
    }

    HRESULT GetNextObject(LPDIRECTXFILEOBJECT* child) override;

    HRESULT AddDataObject(LPDIRECTXFILEDATA) override { return E_NOTIMPL; }
    HRESULT AddDataReference(LPCSTR, const GUID*) override { return E_NOTIMPL; }
    HRESULT AddBinaryObject(LPCSTR, const GUID*, LPCSTR, LPVOID, DWORD) override { return E_NOTIMPL; }

private:
    std::shared_ptr<const Document> doc_;
    const Node* node_;
    std::size_t nextChild_ = 0;
};

class ReferenceObject final : public win32::ComObject<IDirectXFileDataReference, IID_IDirectXFileDataReference, IID_IDirectXFileObject> {
public:
    ReferenceObject(std::shared_ptr<const Document> doc, const Node* node) : doc_(std::move(doc)), node_(node) {}

    HRESULT GetName(LPSTR name, LPDWORD size) override { return CopyName(node_->name, name, size); }
    HRESULT GetId(LPGUID id) override {
        if (!id) return DXFILEERR_BADVALUE;
        *id = node_->id;
        return DXFILE_OK;
    }

    // Each successful call makes a new DataObject over the target node, sharing the same document.
    HRESULT Resolve(LPDIRECTXFILEDATA* data) override {
        if (!data) return DXFILEERR_BADVALUE;
        *data = nullptr;
        if (!node_->target) return DXFILEERR_NOTFOUND;
        try {
            *data = new DataObject(doc_, node_->target);
        } catch (const std::bad_alloc&) {
            return DXFILEERR_BADALLOC;
        }
        return DXFILE_OK;
    }

private:
    std::shared_ptr<const Document> doc_;
    const Node* node_;
};

// The cursor advances only after the child object is made, so a failed allocation leaves the same
// child to be returned by the next call. Reference children come back as ReferenceObject and the
// rest as DataObject.
HRESULT DataObject::GetNextObject(LPDIRECTXFILEOBJECT* child) {
    if (!child) return DXFILEERR_BADVALUE;
    *child = nullptr;
    if (nextChild_ >= node_->children.size()) return DXFILEERR_NOMOREOBJECTS;
    const Node* next = node_->children[nextChild_];
    try {
        if (next->reference)
            *child = new ReferenceObject(doc_, next);
        else
            *child = new DataObject(doc_, next);
    } catch (const std::bad_alloc&) {
        return DXFILEERR_BADALLOC;
    }
    ++nextChild_;
    return DXFILE_OK;
}

}  // namespace

// Returns an empty string for any object that is not one of this file's DataObjects.
std::string FileOf(IDirectXFileData* object) {
    const auto* data = dynamic_cast<const DataObject*>(object);
    return data ? data->Origin() : std::string();
}

IDirectXFileData* NewDataObject(std::shared_ptr<const Document> doc, const Node* node) {
    return new DataObject(std::move(doc), node);
}

}  // namespace xfile
