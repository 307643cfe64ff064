// The DirectX file interface the game reads .x files through: a file object that holds registered
// templates, an enumerator over the top-level data objects of one file, and data objects with their
// data flattened as their templates define, their child objects and their references.
//
// Files may be text ("txt "), binary ("bin ") or MSZIP-compressed ("tzip", "bzip"), with 32- or
// 64-bit floats ("0032", "0064"). The whole file is parsed by CreateEnumObject; a malformed file
// fails there, with a message naming the line (text) or byte offset (binary), kept for the caller
// in xfile::LastError() and, for a file, in win32_LoadProblem.
//
// Flattened data (GetData) is packed without padding, in member order:
//   WORD, SWORD 2 bytes; DWORD, SDWORD 4; FLOAT 4 (also in "0064" files); DOUBLE 8;
//   CHAR, UCHAR, BYTE 1; STRING (and CSTRING) a char* (host pointer size) to a NUL-terminated copy
//   kept alive by the data object (and every object handed out from the same file).
// A member may therefore sit at an unaligned offset: read members with memcpy unless the
// template's layout keeps them aligned. Text strings are taken as written, without escapes.
//
// Templates are matched by name; a data object whose template is unknown, a child that its
// template does not allow, or a value that does not fit its member fails the file. A reference to
// a name the file does not hold is kept: its Resolve gives DXFILEERR_NOTFOUND. Header objects
// are returned like any data object; their flags do not switch the encoding.
#pragma once

#include <string>

#include "platform/win32/types.h"
#include "platform/xfile/templates.h"

// ---- Result codes ----

#define VARNELD_DXFILE_ERROR(code) static_cast<HRESULT>(0x88760000u | (code))
constexpr HRESULT DXFILE_OK = 0;
constexpr HRESULT DXFILEERR_BADOBJECT = VARNELD_DXFILE_ERROR(850);
constexpr HRESULT DXFILEERR_BADVALUE = VARNELD_DXFILE_ERROR(851);
constexpr HRESULT DXFILEERR_BADTYPE = VARNELD_DXFILE_ERROR(852);
constexpr HRESULT DXFILEERR_BADSTREAMHANDLE = VARNELD_DXFILE_ERROR(853);
constexpr HRESULT DXFILEERR_BADALLOC = VARNELD_DXFILE_ERROR(854);
constexpr HRESULT DXFILEERR_NOTFOUND = VARNELD_DXFILE_ERROR(855);
constexpr HRESULT DXFILEERR_NOTDONEYET = VARNELD_DXFILE_ERROR(856);
constexpr HRESULT DXFILEERR_FILENOTFOUND = VARNELD_DXFILE_ERROR(857);
constexpr HRESULT DXFILEERR_RESOURCENOTFOUND = VARNELD_DXFILE_ERROR(858);
constexpr HRESULT DXFILEERR_URLNOTFOUND = VARNELD_DXFILE_ERROR(859);
constexpr HRESULT DXFILEERR_BADRESOURCE = VARNELD_DXFILE_ERROR(860);
constexpr HRESULT DXFILEERR_BADFILETYPE = VARNELD_DXFILE_ERROR(861);
constexpr HRESULT DXFILEERR_BADFILEVERSION = VARNELD_DXFILE_ERROR(862);
constexpr HRESULT DXFILEERR_BADFILEFLOATSIZE = VARNELD_DXFILE_ERROR(863);
constexpr HRESULT DXFILEERR_BADFILECOMPRESSIONTYPE = VARNELD_DXFILE_ERROR(864);
constexpr HRESULT DXFILEERR_BADFILE = VARNELD_DXFILE_ERROR(865);
constexpr HRESULT DXFILEERR_PARSEERROR = VARNELD_DXFILE_ERROR(866);
constexpr HRESULT DXFILEERR_NOTEMPLATE = VARNELD_DXFILE_ERROR(867);
constexpr HRESULT DXFILEERR_BADARRAYSIZE = VARNELD_DXFILE_ERROR(868);
constexpr HRESULT DXFILEERR_BADDATAREFERENCE = VARNELD_DXFILE_ERROR(869);
constexpr HRESULT DXFILEERR_INTERNALERROR = VARNELD_DXFILE_ERROR(870);
constexpr HRESULT DXFILEERR_NOMOREOBJECTS = VARNELD_DXFILE_ERROR(871);
constexpr HRESULT DXFILEERR_BADINTRINSICS = VARNELD_DXFILE_ERROR(872);
constexpr HRESULT DXFILEERR_NOMORESTREAMHANDLES = VARNELD_DXFILE_ERROR(873);
constexpr HRESULT DXFILEERR_NOMOREDATA = VARNELD_DXFILE_ERROR(874);
constexpr HRESULT DXFILEERR_BADCACHEFILE = VARNELD_DXFILE_ERROR(875);
constexpr HRESULT DXFILEERR_NOINTERNET = VARNELD_DXFILE_ERROR(876);
#undef VARNELD_DXFILE_ERROR

// ---- Load options and formats ----

using DXFILELOADOPTIONS = DWORD;
constexpr DXFILELOADOPTIONS DXFILELOAD_FROMFILE = 0x00;
constexpr DXFILELOADOPTIONS DXFILELOAD_FROMRESOURCE = 0x01;
constexpr DXFILELOADOPTIONS DXFILELOAD_FROMMEMORY = 0x02;
constexpr DXFILELOADOPTIONS DXFILELOAD_FROMSTREAM = 0x04;
constexpr DXFILELOADOPTIONS DXFILELOAD_FROMURL = 0x08;

using DXFILEFORMAT = DWORD;
constexpr DXFILEFORMAT DXFILEFORMAT_BINARY = 0;
constexpr DXFILEFORMAT DXFILEFORMAT_TEXT = 1;
constexpr DXFILEFORMAT DXFILEFORMAT_COMPRESSED = 2;

// The source of DXFILELOAD_FROMMEMORY.
struct DXFILELOADMEMORY {
    LPVOID lpMemory;
    DWORD dSize;
};
using LPDXFILELOADMEMORY = DXFILELOADMEMORY*;

// ---- Interface identities ----

constexpr IID IID_IDirectXFile = {0x3D82AB40, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
constexpr IID IID_IDirectXFileEnumObject = {0x3D82AB41, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
constexpr IID IID_IDirectXFileSaveObject = {0x3D82AB42, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
constexpr IID IID_IDirectXFileObject = {0x3D82AB43, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
constexpr IID IID_IDirectXFileData = {0x3D82AB44, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
constexpr IID IID_IDirectXFileDataReference = {0x3D82AB45, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
constexpr IID IID_IDirectXFileBinary = {0x3D82AB46, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};

// ---- Interfaces ----

struct IDirectXFileEnumObject;
struct IDirectXFileSaveObject;
struct IDirectXFileObject;
struct IDirectXFileData;
struct IDirectXFileDataReference;
struct IDirectXFileBinary;
using LPDIRECTXFILEENUMOBJECT = IDirectXFileEnumObject*;
using LPDIRECTXFILESAVEOBJECT = IDirectXFileSaveObject*;
using LPDIRECTXFILEOBJECT = IDirectXFileObject*;
using LPDIRECTXFILEDATA = IDirectXFileData*;
using LPDIRECTXFILEDATAREFERENCE = IDirectXFileDataReference*;
using LPDIRECTXFILEBINARY = IDirectXFileBinary*;

// The file object: holds the templates registered on it, which every enumerator it creates starts from.
struct IDirectXFile : IUnknown {
    // source: a file name (DXFILELOAD_FROMFILE, mapped through win32::MapPath) or a
    // DXFILELOADMEMORY* (DXFILELOAD_FROMMEMORY). Parses the whole file; on success *enumObject
    // holds a new enumerator (one reference). Other sources give E_NOTIMPL.
    virtual HRESULT CreateEnumObject(LPVOID source, DXFILELOADOPTIONS options, LPDIRECTXFILEENUMOBJECT* enumObject) = 0;
    // Saving is not part of this platform: E_NOTIMPL.
    virtual HRESULT CreateSaveObject(LPCSTR fileName, DXFILEFORMAT format, LPDIRECTXFILESAVEOBJECT* saveObject) = 0;
    // Parses size bytes of .x data (any encoding) and registers its template declarations; data
    // objects in it are ignored. A trailing NUL in a text block is accepted. Templates are matched
    // by name: a later declaration of a name replaces the earlier one.
    virtual HRESULT RegisterTemplates(LPVOID data, DWORD size) = 0;

protected:
    ~IDirectXFile() = default;
};
using LPDIRECTXFILE = IDirectXFile*;

// The top-level data objects of one parsed file, in file order.
struct IDirectXFileEnumObject : IUnknown {
    // The next top-level data object (a new reference), or DXFILEERR_NOMOREOBJECTS.
    virtual HRESULT GetNextDataObject(LPDIRECTXFILEDATA* data) = 0;
    // The first data object anywhere in the file with this id or name, or DXFILEERR_NOTFOUND.
    virtual HRESULT GetDataObjectById(REFGUID id, LPDIRECTXFILEDATA* data) = 0;
    virtual HRESULT GetDataObjectByName(LPCSTR name, LPDIRECTXFILEDATA* data) = 0;

protected:
    ~IDirectXFileEnumObject() = default;
};

// What every object of a file has: a name and an id.
struct IDirectXFileObject : IUnknown {
    // With name null, *size := the name's length plus its NUL. Otherwise copies the name when
    // *size is large enough (else DXFILEERR_BADVALUE) and sets *size to what was copied. An
    // unnamed object reports size 0 (and an empty string when a buffer is given).
    virtual HRESULT GetName(LPSTR name, LPDWORD size) = 0;
    // The object's own id (the GUID after its opening brace), GUID_NULL when it has none.
    virtual HRESULT GetId(LPGUID id) = 0;

protected:
    ~IDirectXFileObject() = default;
};

// A data object: an instance of a template.
struct IDirectXFileData : IDirectXFileObject {
    // member null: the whole flattened data. Otherwise the named member of the object's own
    // template (an array member: all its elements); DXFILEERR_NOTFOUND for an unknown member.
    // The pointer stays valid while any object of the same file is alive.
    virtual HRESULT GetData(LPCSTR member, DWORD* size, void** data) = 0;
    // The GUID of the object's template, valid while the object lives.
    virtual HRESULT GetType(const GUID** type) = 0;
    // The next child (a data object or a reference, in file order; a new reference to query for
    // IDirectXFileData or IDirectXFileDataReference), or DXFILEERR_NOMOREOBJECTS.
    virtual HRESULT GetNextObject(LPDIRECTXFILEOBJECT* child) = 0;
    // Building files is not part of this platform: E_NOTIMPL.
    virtual HRESULT AddDataObject(LPDIRECTXFILEDATA data) = 0;
    virtual HRESULT AddDataReference(LPCSTR ref, const GUID* refId) = 0;
    virtual HRESULT AddBinaryObject(LPCSTR name, const GUID* id, LPCSTR mimeType, LPVOID data, DWORD size) = 0;

protected:
    ~IDirectXFileData() = default;
};

// A reference "{ name }" to a data object elsewhere in the file. GetName and GetId give the name
// and id the reference was written with.
struct IDirectXFileDataReference : IDirectXFileObject {
    // The referenced object (a new reference): the first data object of the file with that name
    // (or, for a reference by id only, that id); DXFILEERR_NOTFOUND when the file has none.
    virtual HRESULT Resolve(LPDIRECTXFILEDATA* data) = 0;

protected:
    ~IDirectXFileDataReference() = default;
};

// Binary objects; no file this platform reads produces one.
struct IDirectXFileBinary : IDirectXFileObject {
    virtual HRESULT GetSize(DWORD* size) = 0;
    virtual HRESULT GetMimeType(LPCSTR* mimeType) = 0;
    virtual HRESULT Read(LPVOID data, DWORD size, LPDWORD read) = 0;

protected:
    ~IDirectXFileBinary() = default;
};

// Saving is not part of this platform; declared for CreateSaveObject's signature.
struct IDirectXFileSaveObject : IUnknown {
protected:
    ~IDirectXFileSaveObject() = default;
};

// A new file object with no templates registered.
HRESULT WINAPI DirectXFileCreate(LPDIRECTXFILE* file);

namespace xfile {

// The message of the last failed RegisterTemplates or CreateEnumObject on this thread, empty after
// a success. A file's is also left for win32_LoadProblem, without the file's name before it.
std::string LastError();

// The file a data object was read from, as CreateEnumObject was given it: "(memory)" for data
// from memory, "" for an object of another reader.
std::string FileOf(IDirectXFileData* object);

}  // namespace xfile
