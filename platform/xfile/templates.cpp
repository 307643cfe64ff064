// Template declarations: members of primitive types, nested templates and arrays whose sizes are
// fixed or given by earlier members, and the closed, open ([...]) or restricted ([Name, ...])
// choice of child objects. A member's template is resolved when it is declared, so templates
// cannot refer to themselves or to later ones, and nesting has a fixed depth.
#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/xfile/xfile_local.h"

namespace xfile {
// Compares byte by byte after std::toupper, each char first cast to unsigned char so bytes above
// 127 are never passed as negative values; strings of different lengths are unequal at once.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

namespace {

// Only these six primitives can give an array its size; FLOAT, DOUBLE and STRING members are
// refused as array sizes by ParseMember.
bool IsIntegerType(Primitive p) {
    return p == Primitive::Word || p == Primitive::Dword || p == Primitive::Sword || p == Primitive::Sdword ||
           p == Primitive::Char || p == Primitive::Uchar;
}

}  // namespace

// Looks the name up case-blind in the table, so "dword" and "DWORD" both match. BYTE gives the
// same Primitive as UCHAR, and CSTRING and LPSTR the same as STRING. On a miss, type is left as it
// was.
bool IsPrimitiveName(std::string_view name, Primitive& type) {
    static const struct {
        const char* name;
        Primitive type;
    } kTypes[] = {
        {"WORD", Primitive::Word},     {"DWORD", Primitive::Dword},   {"FLOAT", Primitive::Float},
        {"DOUBLE", Primitive::Double}, {"CHAR", Primitive::Char},     {"UCHAR", Primitive::Uchar},
        {"BYTE", Primitive::Uchar},    {"SWORD", Primitive::Sword},   {"SDWORD", Primitive::Sdword},
        {"STRING", Primitive::String}, {"CSTRING", Primitive::String}, {"LPSTR", Primitive::String},
    };
    for (const auto& t : kTypes) {
        if (EqualsNoCase(name, t.name)) {
            type = t.type;
            return true;
        }
    }
    return false;
}

// Drops one leading '+', which std::from_chars does not accept, and then requires the whole text
// to be read: "+16" gives 16 and "-1" gives -1, while "16.0", "1e3" and a lone "+" fail.
bool ParseTextInteger(std::string_view text, std::int64_t& value) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Upper-casing each byte before hashing gives "Mesh" and "MESH" the same hash, which a lookup that
// ignores case needs.
std::size_t TemplateSet::Hash::operator()(std::string_view s) const {
    std::size_t h = 14695981039346656037ull;  // FNV-1a over the upper-cased name
    for (char c : s) h = (h ^ static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)))) * 1099511628211ull;
    return h;
}

// Returns a pointer to the stored shared_ptr, or null. It points into the map, so it is no longer
// valid once Add erases that entry.
const std::shared_ptr<const Template>* TemplateSet::Find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &it->second;
}

void TemplateSet::Add(std::shared_ptr<const Template> tmpl) {
    // A later declaration replaces an earlier one, whatever case either spells its name in.
    auto it = byName_.find(std::string_view(tmpl->name));
    // Erasing first is needed because emplace leaves an existing entry untouched.
    if (it != byName_.end()) byName_.erase(it);
    // The key is copied out before tmpl is moved into the map, so the name is never read through a
    // moved-from pointer.
    std::string key = tmpl->name;
    byName_.emplace(std::move(key), std::move(tmpl));
}

// A template is added only after its closing brace, so a member naming the template itself finds
// nothing and fails as unknown. The GUID is taken only right after the opening brace.
void Parser::ParseTemplate() {
    Token name = Expect(TokenKind::Name, "a template name");
    Expect(TokenKind::OBrace, "'{' after the template name");
    auto tmpl = std::make_shared<Template>();
    tmpl->name = std::string(name.text);
    if (Peek().kind == TokenKind::Guid) tmpl->guid = Take().guid;
    for (;;) {
        const Token& next = Peek();
        if (next.kind == TokenKind::CBrace) {
            Take();
            break;
        }
        // Restrictions end the body: after ']' the next token must be '}', so no member may follow
        // them.
        if (next.kind == TokenKind::OBracket) {
            ParseRestrictions(*tmpl);
            Expect(TokenKind::CBrace, "'}' after the template's restrictions");
            break;
        }
        // Stray separators between members are skipped.
        if (next.kind == TokenKind::Semicolon || next.kind == TokenKind::Comma) {
            Take();
            continue;
        }
        if (next.kind != TokenKind::Name)
            FailAt(next, DXFILEERR_PARSEERROR, "unexpected token in template " + tmpl->name);
        ParseMember(*tmpl);
    }
    templates_.Add(std::move(tmpl));
}

void Parser::ParseMember(Template& tmpl) {
    Token first = Take();
    // The keyword is matched case-sensitively, unlike type names.
    bool isArray = first.text == "array";
    Token type = isArray ? Expect(TokenKind::Name, "the array's type") : first;
    Member m;
    m.array = isArray;
    if (IsPrimitiveName(type.text, m.type)) {
        m.primitive = true;
    } else if (EqualsNoCase(type.text, "UNICODE") || EqualsNoCase(type.text, "VOID")) {
        FailAt(type, DXFILEERR_BADTYPE, "template " + tmpl.name + " uses the unsupported type " + std::string(type.text));
    } else {
        const auto* nested = templates_.Find(type.text);
        if (!nested)
            FailAt(type, DXFILEERR_NOTEMPLATE,
                   "template " + tmpl.name + " uses the unknown template " + std::string(type.text));
        m.primitive = false;
        m.nested = *nested;
        // Depth is one more than the deepest nested template, so IndexedColor, which nests
        // ColorRGBA, ends one level above ColorRGBA.
        tmpl.depth = std::max(tmpl.depth, m.nested->depth + 1);
        if (tmpl.depth > kMaxTemplateDepth)
            FailAt(type, DXFILEERR_BADTYPE, "templates nest deeper than " + std::to_string(kMaxTemplateDepth));
    }
    if (isArray) {
        m.name = std::string(Expect(TokenKind::Name, "the array's name").text);
        // Each further '[' adds a dimension, as in name[a][b].
        do {
            Expect(TokenKind::OBracket, "'[' before the array's size");
            Token size = Take();
            Dimension dim;
            std::int64_t fixed = 0;
            // A ready integer token is taken as is. A Number token must parse as a whole integer
            // in 0..0xFFFFFFFF, so "16" gives 16, while "-1" or "4.5" fall through to the last
            // branch and fail as having no size.
            if (size.kind == TokenKind::Integer) {
                dim.fixed = size.value;
            } else if (size.kind == TokenKind::Number && ParseTextInteger(size.text, fixed) && fixed >= 0 &&
                       fixed <= 0xFFFFFFFF) {
                dim.fixed = static_cast<std::uint32_t>(fixed);
            } else if (size.kind == TokenKind::Name) {
                // Only members already pushed are searched, by exact, case-sensitive name. The
                // sizing member must therefore come earlier and be a single integer primitive, and
                // its index is kept rather than a value.
                auto it = std::find_if(tmpl.members.begin(), tmpl.members.end(),
                                       [&](const Member& e) { return e.name == size.text; });
                if (it == tmpl.members.end() || !it->primitive || it->array || !IsIntegerType(it->type))
                    FailAt(size, DXFILEERR_BADARRAYSIZE,
                           "array " + m.name + " of template " + tmpl.name + " is sized by " + std::string(size.text) +
                               ", which is no earlier integer member");
                dim.member = static_cast<int>(it - tmpl.members.begin());
            } else {
                FailAt(size, DXFILEERR_BADARRAYSIZE, "array " + m.name + " of template " + tmpl.name + " has no size");
            }
            m.dims.push_back(dim);
            Expect(TokenKind::CBracket, "']' after the array's size");
        } while (Peek().kind == TokenKind::OBracket);
    } else if (Peek().kind == TokenKind::Name) {
        // A member's name is optional; without one, only the ';' follows the type.
        m.name = std::string(Take().text);
    }
    Expect(TokenKind::Semicolon, "';' after a template member");
    tmpl.members.push_back(std::move(m));
}

// Accepts either '[...]' alone, or a list of names, each with an optional GUID. The comma is
// optional, so "[A B]" and "[A,]" are both accepted, while "[]" fails for want of a name.
void Parser::ParseRestrictions(Template& tmpl) {
    Take();  // '['
    if (Peek().kind == TokenKind::Ellipsis) {
        Take();
        tmpl.restriction = Restriction::Open;
        Expect(TokenKind::CBracket, "']' after '...'");
        return;
    }
    tmpl.restriction = Restriction::Restricted;
    for (;;) {
        Token name = Expect(TokenKind::Name, "a template name in the restrictions");
        AllowedChild allowed;
        allowed.name = std::string(name.text);
        if (Peek().kind == TokenKind::Guid) {
            allowed.guid = Take().guid;
            allowed.hasGuid = true;
        }
        tmpl.allowed.push_back(std::move(allowed));
        if (Peek().kind == TokenKind::Comma) Take();
        if (Peek().kind == TokenKind::CBracket) {
            Take();
            return;
        }
    }
}

}  // namespace xfile
