// The face: DirectXFileCreate, the file object with its registered templates, the 16-byte header
// that picks the encoding, and the enumerator over a parsed file's top-level data objects.
#include <atomic>
#include <new>

#include "platform/win32/com_object.h"
#include "platform/win32/bridge.h"
#include "platform/win32/win32.h"
#include "platform/xfile/xfile_local.h"

namespace xfile {
namespace {

// Holds the most recent message for each thread separately. Guarded clears it after a successful
// parse.
thread_local std::string t_lastError;

constexpr std::size_t kHeaderSize = 16;

// Names, characters and header bytes a message quotes may be any bytes of a damaged file; the
// message is escaped here, once, so it stays one line fit for a terminal. It is left as the load's
// problem, for the caller's line that names the file.
HRESULT Report(HRESULT code, const std::string& origin, const std::string& message) {
    // If origin is "a.x" and the message is "a.x: byte 0: ...", the load problem records "byte 0:
    // ...", while t_lastError keeps the whole line.
    t_lastError = win32::EscapeText(message);
    const std::string prefix = win32::EscapeText(origin) + ": ";
    const bool named = t_lastError.compare(0, prefix.size(), prefix) == 0;
    win32::SetLoadProblem(origin.c_str(), named ? t_lastError.substr(prefix.size()) : t_lastError);
    return code;
}

// Runs a parse step, turning its failure into a result code and the one message line.
template <typename Step>
HRESULT Guarded(const std::string& origin, Step step) {
    try {
        // Only ParseError and std::bad_alloc are caught. On success, both the thread's message and
        // the origin's load problem are cleared.
        step();
    } catch (const ParseError& e) {
        return Report(e.code, origin, e.message);
    } catch (const std::bad_alloc&) {
        return Report(DXFILEERR_BADALLOC, origin, origin + ": out of memory");
    }
    t_lastError.clear();
    win32::SetLoadProblem(origin.c_str(), "");
    return DXFILE_OK;
}

// Enumerates the top-level objects in file order using next_. The by-id and by-name lookups search
// every non-reference node, nested ones included, and return the first match in doc_.nodes order;
// name matching counts case.
class EnumObject final : public win32::ComObject<IDirectXFileEnumObject, IID_IDirectXFileEnumObject> {
public:
    explicit EnumObject(std::shared_ptr<const Document> doc) : doc_(std::move(doc)) {}

    HRESULT GetNextDataObject(LPDIRECTXFILEDATA* data) override {
        if (!data) return DXFILEERR_BADVALUE;
        *data = nullptr;
        if (next_ >= doc_->top.size()) return DXFILEERR_NOMOREOBJECTS;
        return Hand(doc_->top[next_++], data);
    }

    HRESULT GetDataObjectById(REFGUID id, LPDIRECTXFILEDATA* data) override {
        if (!data) return DXFILEERR_BADVALUE;
        *data = nullptr;
        for (const auto& n : doc_->nodes)
            if (!n->reference && n->id == id) return Hand(n.get(), data);
        return DXFILEERR_NOTFOUND;
    }

    HRESULT GetDataObjectByName(LPCSTR name, LPDIRECTXFILEDATA* data) override {
        if (!data || !name) return DXFILEERR_BADVALUE;
        *data = nullptr;
        for (const auto& n : doc_->nodes)
            if (!n->reference && n->name == name) return Hand(n.get(), data);
        return DXFILEERR_NOTFOUND;
    }

private:
    HRESULT Hand(const Node* node, LPDIRECTXFILEDATA* data) {
        try {
            *data = NewDataObject(doc_, node);
        } catch (const std::bad_alloc&) {
            return DXFILEERR_BADALLOC;
        }
        return DXFILE_OK;
    }

    std::shared_ptr<const Document> doc_;
    std::size_t next_ = 0;
};

class DirectXFile final : public win32::ComObject<IDirectXFile, IID_IDirectXFile> {
public:
    HRESULT CreateEnumObject(LPVOID source, DXFILELOADOPTIONS options, LPDIRECTXFILEENUMOBJECT* enumObject) override {
        if (!enumObject) return DXFILEERR_BADVALUE;
        *enumObject = nullptr;
        std::string origin;
        std::string owned;
        std::string_view bytes;
        switch (options) {
        case DXFILELOAD_FROMFILE: {
            if (!source) return DXFILEERR_BADVALUE;
            origin = static_cast<const char*>(source);
            std::string why;
            // kLargestBinaryFile caps how much is read. A file that cannot be opened gives
            // DXFILEERR_FILENOTFOUND, and any other incomplete read gives DXFILEERR_BADFILE.
            const win32::FileRead read = win32::ReadWholeFile(origin.c_str(), win32::kLargestBinaryFile, &owned, &why);
            if (read != win32::FileRead::Whole)
                return Report(read == win32::FileRead::NotOpened ? DXFILEERR_FILENOTFOUND : DXFILEERR_BADFILE, origin,
                              origin + ": " + why);
            bytes = owned;
            break;
        }
        case DXFILELOAD_FROMMEMORY: {
            const auto* memory = static_cast<const DXFILELOADMEMORY*>(source);
            // A null pointer with a size of zero passes this check and reaches ParseFile as empty
            // input, which fails there with DXFILEERR_BADFILETYPE.
            if (!memory || (!memory->lpMemory && memory->dSize > 0)) return DXFILEERR_BADVALUE;
            origin = "(memory)";
            bytes = std::string_view(static_cast<const char*>(memory->lpMemory), memory->dSize);
            break;
        }
        default: return E_NOTIMPL;
        }

        std::shared_ptr<Document> doc;
        HRESULT hr = Guarded(origin, [&] {
            doc = std::make_shared<Document>();
            doc->origin = origin;
            // The parse works on a copy of templates_, so templates a file defines serve that
            // parse only and the registered set is unchanged.
            TemplateSet templates = templates_;
            ParseFile(bytes, origin, templates, *doc);
        });
        if (FAILED(hr)) return hr;
        try {
            *enumObject = new EnumObject(std::move(doc));
        } catch (const std::bad_alloc&) {
            return DXFILEERR_BADALLOC;
        }
        return DXFILE_OK;
    }

    HRESULT CreateSaveObject(LPCSTR, DXFILEFORMAT, LPDIRECTXFILESAVEOBJECT* saveObject) override {
        if (saveObject) *saveObject = nullptr;
        return E_NOTIMPL;
    }

    // Registration is all or nothing. The templates are parsed into a copy, which replaces
    // templates_ only if the whole parse succeeds. Any data objects in the bytes go into a scratch
    // document that is discarded.
    HRESULT RegisterTemplates(LPVOID data, DWORD size) override {
        if (!data) return DXFILEERR_BADVALUE;
        std::string_view bytes(static_cast<const char*>(data), size);
        TemplateSet templates = templates_;
        HRESULT hr = Guarded("(templates)", [&] {
            Document scratch;
            ParseFile(bytes, "(templates)", templates, scratch);
        });
        if (SUCCEEDED(hr)) templates_ = std::move(templates);
        return hr;
    }

private:
    TemplateSet templates_;
};

}  // namespace

std::string LastError() { return t_lastError; }

// Reads the 16-byte header: "xof " at bytes 0-3, a version at 4-7 of which only the first two
// bytes must be "03", a format at 8-11, and a float size at 12-15. Input shorter than the header
// that is still a prefix of "xof ", such as "xof", is reported as cut short; anything else not
// starting with "xof " is reported as not a .x file.
void ParseFile(std::string_view file, const std::string& origin, TemplateSet& templates, Document& doc) {
    if (file.empty()) Fail(DXFILEERR_BADFILETYPE, origin + ": empty");
    if (file.size() < kHeaderSize && std::string_view("xof ").starts_with(file.substr(0, 4)))
        Fail(DXFILEERR_BADFILETYPE, origin + ": cut short at byte " + std::to_string(file.size()) +
                                        " (the header runs to byte " + std::to_string(kHeaderSize) + ")");
    if (file.size() < kHeaderSize || file.substr(0, 4) != "xof ")
        Fail(DXFILEERR_BADFILETYPE, origin + ": byte 0: not a .x file (no \"xof \" header)");
    if (file.substr(4, 2) != "03")
        Fail(DXFILEERR_BADFILEVERSION, origin + ": byte 4: unsupported version " + std::string(file.substr(4, 4)));
    std::string_view format = file.substr(8, 4);
    std::string_view floats = file.substr(12, 4);
    // "0032" gives 4-byte floats and "0064" gives 8-byte floats. Any other size is rejected.
    int floatBytes = floats == "0032" ? 4 : floats == "0064" ? 8 : 0;
    if (!floatBytes)
        Fail(DXFILEERR_BADFILEFLOATSIZE, origin + ": byte 12: unsupported float size " + std::string(floats));
    // Accepted formats are "txt ", "bin ", and their compressed forms "tzip" and "bzip".
    bool compressed = format == "tzip" || format == "bzip";
    bool binary = format == "bin " || format == "bzip";
    if (!compressed && !binary && format != "txt ")
        Fail(DXFILEERR_BADFILETYPE, origin + ": byte 8: unknown format " + std::string(format));

    std::string_view body = file.substr(kHeaderSize);
    std::string inflated;
    std::string where = origin;
    if (compressed) {
        // A compressed body is inflated first. Positions in later messages then count into the
        // inflated bytes, still offset by the header length, and are labelled "(inflated)".
        inflated = InflateMszip(body, origin);
        body = inflated;
        where = origin + " (inflated)";
    }
    std::unique_ptr<TokenSource> tokens =
        binary ? MakeBinaryTokens(body, where, kHeaderSize, floatBytes) : MakeTextTokens(body, where, 1);
    // The element budget is based on the body the parser actually reads, which is the inflated
    // size when the input was compressed.
    Parser parser(*tokens, templates, doc, body.size());
    parser.ParseAll();
}

}  // namespace xfile

// On an allocation failure, *file is set to null before the error is returned.
HRESULT WINAPI DirectXFileCreate(LPDIRECTXFILE* file) {
    if (!file) return DXFILEERR_BADVALUE;
    try {
        *file = new xfile::DirectXFile();
    } catch (const std::bad_alloc&) {
        *file = nullptr;
        return DXFILEERR_BADALLOC;
    }
    return DXFILE_OK;
}
