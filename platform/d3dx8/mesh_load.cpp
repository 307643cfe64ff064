// Meshes from .x files: the Mesh template and its children read into plain geometry (polygons
// fanned into triangles, vertices split where MeshNormals gives one position two normals), frames
// collapsed with their transforms, and the result built into a mesh with adjacency and materials.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/d3dx8/mesh_local.h"
#include "platform/win32/bridge.h"
#include "platform/win32/win32.h"
#include "platform/xfile/templates.h"
#include "platform/xfile/xfile.h"

namespace d3dx8 {
namespace {

// Bounds the recursion in CollectFrame. Because ChildrenOf resolves references, a chain of
// references that leads back to an enclosing frame would otherwise recurse without end; past 64
// levels the load fails with D3DXERR_INVALIDDATA instead.
constexpr int kMaxFrameDepth = 64;

// Holds one COM reference and releases it on destruction. It is move-only: declaring the move
// constructor removes the copy, and a move leaves the source empty. Used for every reader object
// so that an early throw still releases it.
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(Ref&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    // Swapping means the pointer held before passes to other and is released when other is
    // destroyed.
    Ref& operator=(Ref&& other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~Ref() {
        if (p_) p_->Release();
    }
    // Releases any pointer already held before handing out its address. A Ref can then be refilled
    // by a call in a loop (ChildrenOf, the top-level object loop) without leaking the previous
    // object.
    T** Out() {
        if (p_) p_->Release();
        p_ = nullptr;
        return &p_;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }

private:
    T* p_ = nullptr;
};

// Every fault in file data leaves through this throw. The public entry points catch the MeshFault,
// record its message for the file and return its code.
[[noreturn]] void Invalid(std::string message) { throw MeshFault{D3DXERR_INVALIDDATA, std::move(message)}; }

// The caller must already have checked that 4 * (i + 1) bytes exist, as Items does. memcpy makes
// no assumption about the alignment of from.
DWORD DwordAt(const std::byte* from, std::size_t i) {
    DWORD d;
    std::memcpy(&d, from + 4 * i, 4);
    return d;
}

std::string Num(std::uint64_t v) { return std::to_string(v); }

// The flattened data of one object, read value by value; a count that promises more than the
// data holds fails before anything is read past its end.
class DataCursor {
public:
    // Takes the object's whole flattened data in one call. A null data pointer is treated as zero
    // bytes, so the first read fails through EndsEarly instead of dereferencing it.
    DataCursor(IDirectXFileData* object, std::string what) : what_(std::move(what)) {
        DWORD size = 0;
        void* data = nullptr;
        if (FAILED(object->GetData(nullptr, &size, &data))) Invalid(what_ + " has no data");
        bytes_ = static_cast<const std::byte*>(data);
        size_ = bytes_ ? size : 0;
    }
    DWORD Dword() { return Take<DWORD>(); }
    float Float() { return Take<float>(); }
    const char* String() { return Take<const char*>(); }
    // Reads x, y and z in that order, 12 bytes.
    D3DXVECTOR3 Vector() {
        const float x = Float(), y = Float();
        return {x, y, Float()};
    }
    // Takes 16 bytes with alpha, 12 without; a colour read without alpha gets alpha 1.
    D3DCOLORVALUE Colour(bool withAlpha) {
        D3DCOLORVALUE c{};
        c.r = Float();
        c.g = Float();
        c.b = Float();
        c.a = withAlpha ? Float() : 1.0f;
        return c;
    }
    // All 64 bytes are checked first, so a short matrix fails with one "promises 16 matrix"
    // message rather than partway through its rows. The values are read row by row, as the file
    // stores them.
    D3DXMATRIX Matrix() {
        NeedItems(16, 4, "matrix");
        D3DXMATRIX m;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) m.m[r][c] = Float();
        return m;
    }
    // The product is formed in 64 bits: a DWORD count times a small item size cannot overflow it.
    // at_ never passes size_, so size_ - at_ never wraps. Example: 0x40000000 faces of 4 bytes
    // each need 4 GiB and fail here, before any vector is sized from the count.
    void NeedItems(std::uint64_t count, std::uint64_t itemBytes, const char* items) {
        if (count * itemBytes > size_ - at_) Short(count, items);
    }
    // The next count items' bytes, checked as NeedItems does and stepped over, for a large array to be
    // read in one go rather than item by item.
    const std::byte* Items(std::uint64_t count, std::uint64_t itemBytes, const char* items) {
        NeedItems(count, itemBytes, items);
        const std::byte* first = bytes_ + at_;
        at_ += static_cast<std::size_t>(count * itemBytes);
        return first;
    }

private:
    // Marked cold and not inlined, so the message building stays out of Take's inlined path.
    [[noreturn, gnu::cold, gnu::noinline]] void EndsEarly() const { Invalid(what_ + " ends early"); }
    [[noreturn, gnu::cold, gnu::noinline]] void Short(std::uint64_t count, const char* items) const {
        Invalid(what_ + " promises " + Num(count) + " " + items + " and its data ends before them");
    }

    // The single bounds check all scalar reads go through. For const char* it copies a pointer
    // value stored in the flattened data, which is how String gets its text.
    template <typename T>
    T Take() {
        if (size_ - at_ < sizeof(T)) EndsEarly();
        T v;
        std::memcpy(&v, bytes_ + at_, sizeof v);
        at_ += sizeof v;
        return v;
    }

    // what_ names the object in every message, for example "Mesh Box MeshNormals"; at_ <= size_
    // holds throughout.
    std::string what_;
    const std::byte* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t at_ = 0;
};

// Bitwise comparison, so a -0 off the diagonal or a NaN anywhere counts as not identity and takes
// the full product.
bool IsIdentity(const D3DXMATRIX& m) {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    return std::memcmp(&m, &identity, sizeof m) == 0;  // +0 off the diagonal, bit for bit
}

// Used so that an infinite or NaN component still goes through the matrix product rather than the
// shortcut.
bool IsFinite(const D3DXVECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Adding +0.0f turns -0 into +0 and leaves every other finite value unchanged.
D3DXVECTOR3 PlusZero(const D3DXVECTOR3& v) { return {v.x + 0.0f, v.y + 0.0f, v.z + 0.0f}; }

// Item i of packed x, y, z floats.
D3DXVECTOR3 VectorAt(const std::byte* from, std::size_t i) {
    D3DXVECTOR3 v;
    std::memcpy(&v, from + 12 * i, 12);
    return v;
}

// An object whose type cannot be read gets GUID_NULL. That matches none of the template types the
// callers compare against, so such an object is skipped everywhere.
const GUID& TypeOf(IDirectXFileData* object) {
    const GUID* type = nullptr;
    if (FAILED(object->GetType(&type)) || !type) return GUID_NULL;
    return *type;
}

// Asks for the size first, then the text. The resize drops the terminator and anything after an
// embedded NUL. Returns empty for a nameless object or on any failure.
std::string NameOf(IDirectXFileObject* object) {
    DWORD size = 0;
    if (FAILED(object->GetName(nullptr, &size)) || size == 0) return {};
    std::string name(size, '\0');
    if (FAILED(object->GetName(name.data(), &size))) return {};
    name.resize(std::strlen(name.c_str()));
    return name;
}

// The child data objects of an object, references resolved (the reader hands out each child
// once, so they are gathered before use). An unresolved reference is left out.
std::vector<Ref<IDirectXFileData>> ChildrenOf(IDirectXFileData* object) {
    std::vector<Ref<IDirectXFileData>> children;
    for (;;) {
        Ref<IDirectXFileObject> child;
        // Stops at the first failure or null child. Out() has already released the previous
        // iteration's child, so nothing leaks across iterations.
        if (FAILED(object->GetNextObject(child.Out())) || !child.get()) break;
        Ref<IDirectXFileData> data;
        // A data object is kept as it is; the continue skips the reference path for it.
        if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(data.Out())))) {
            children.push_back(std::move(data));
            continue;
        }
        // Otherwise the child is tried as a reference and kept only if it resolves. Any other kind
        // of child, or a reference that fails, adds nothing.
        Ref<IDirectXFileDataReference> reference;
        void** asReference = reinterpret_cast<void**>(reference.Out());
        if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileDataReference, asReference)) &&
            SUCCEEDED(reference->Resolve(data.Out())) && data.get())
            children.push_back(std::move(data));
    }
    return children;
}

// Packs A, R, G, B from high to low byte. Each channel is clamped to 0..255 and rounded half up.
// Example: 0.5 gives 0.5 * 255 + 0.5 = 128.
D3DCOLOR PackColour(const D3DCOLORVALUE& c) {
    auto channel = [](float f) {
        if (!(f > 0.0f)) return 0u;  // NaN too
        if (f >= 1.0f) return 255u;
        return static_cast<unsigned>(f * 255.0f + 0.5f);
    };
    return (channel(c.a) << 24) | (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

// Reads the Material layout in order: diffuse RGBA, power, specular RGB, emissive RGB.
MeshMaterial ReadMaterial(IDirectXFileData* object) {
    DataCursor data(object, "Material");
    MeshMaterial m;
    m.material.Diffuse = data.Colour(true);
    m.material.Power = data.Float();
    m.material.Specular = data.Colour(false);
    m.material.Emissive = data.Colour(false);
    for (auto& child : ChildrenOf(object)) {
        if (TypeOf(child.get()) != TID_D3DRMTextureFilename) continue;
        DataCursor name(child.get(), "TextureFilename");
        const char* text = name.String();
        if (text && *text) {  // an empty name names no texture
            m.hasTexture = true;
            m.texture = text;
        }
        // Only the first TextureFilename child counts, even when its name is empty.
        break;
    }
    return m;
}

// present is true only for a list that declares at least one material; faceMaterials is sized to
// the file's face count, not the list's.
struct MaterialList {
    bool present = false;
    std::vector<DWORD> faceMaterials;  // one per file face
    std::vector<MeshMaterial> materials;
};

// The list's own index count may differ from the face count. Every index is range-checked, but
// those past the last face are dropped. Example: 4 faces with indices {1, 3} give 1, 3, 3, 3; with
// no indices every face takes 0.
MaterialList ReadMaterialList(IDirectXFileData* object, DWORD numFaces) {
    DataCursor data(object, "MeshMaterialList");
    MaterialList list;
    const DWORD numMaterials = data.Dword();
    const DWORD numIndexes = data.Dword();
    // Checks the indices fit before any are read, so a bogus count fails at once.
    data.NeedItems(numIndexes, 4, "face materials");
    list.faceMaterials.assign(numFaces, 0);
    DWORD last = 0;
    for (DWORD i = 0; i < numIndexes; ++i) {
        const DWORD material = data.Dword();
        // With zero materials declared, any face index fails here.
        if (material >= numMaterials)
            Invalid("MeshMaterialList gives face " + Num(i) + " material " + Num(material) + " of " +
                    Num(numMaterials));
        if (i < numFaces) list.faceMaterials[i] = last = material;
    }
    // A shorter list leaves the remaining faces with its last material, as exporters write it.
    for (DWORD f = numIndexes; f < numFaces; ++f) list.faceMaterials[f] = last;
    // Takes Material children in order until the declared count is reached; children of other
    // types are skipped and extra materials are ignored.
    for (auto& child : ChildrenOf(object)) {
        if (list.materials.size() == numMaterials) break;
        if (TypeOf(child.get()) == TID_D3DRMMaterial) list.materials.push_back(ReadMaterial(child.get()));
    }
    if (list.materials.size() < numMaterials)
        Invalid("MeshMaterialList promises " + Num(numMaterials) + " materials and holds " +
                Num(list.materials.size()));
    list.present = numMaterials > 0;
    return list;
}

// positions are the file's vertex indices, before normal copies are added; weights pairs with
// positions entry by entry.
struct FileBone {
    std::string name;
    D3DXMATRIX offset;
    std::vector<DWORD> positions;
    std::vector<float> weights;
};

// A Mesh object's own data. The positions are read where the object's data holds them.
struct MeshFaces {
    DWORD numVertices = 0;
    const std::byte* positions = nullptr;
    // Example: a triangle then a quad give faceStart {0, 3, 7}, with corners 0..2 and 3..6.
    // faceStart always has numFaces + 1 entries, which NumFaces relies on.
    std::vector<DWORD> faceStart;  // file face f's corners are corners[faceStart[f]..faceStart[f + 1])
    std::vector<DWORD> corners;
    DWORD NumFaces() const { return static_cast<DWORD>(faceStart.size() - 1); }
};

// Positions are not copied: the result points into the object's data, which must outlive it.
MeshFaces ReadPositionsAndFaces(DataCursor& data, const std::string& what) {
    MeshFaces faces;
    const DWORD numVertices = faces.numVertices = data.Dword();
    faces.positions = data.Items(numVertices, 12, "vertices");

    const DWORD numFaces = data.Dword();
    // Each face needs at least its count DWORD, so a face count the data cannot hold fails before
    // faceStart is allocated from it.
    data.NeedItems(numFaces, 4, "faces");
    faces.faceStart.assign(std::size_t{numFaces} + 1, 0);
    faces.corners.reserve(std::size_t{numFaces} * 3);  // most faces are triangles
    for (DWORD f = 0; f < numFaces; ++f) {
        const DWORD count = data.Dword();
        // At least three corners are required: FanFaces and TriangleCount assume each face yields
        // count - 2 triangles.
        if (count < 3) Invalid(what + ": face " + Num(f) + " has " + Num(count) + " corners");
        const std::byte* indices = data.Items(count, 4, "face indices");
        for (DWORD k = 0; k < count; ++k) {
            const DWORD index = DwordAt(indices, k);
            if (index >= numVertices)
                Invalid(what + ": face " + Num(f) + " uses vertex " + Num(index) + " of " + Num(numVertices));
            faces.corners.push_back(index);
        }
        faces.faceStart[f + 1] = static_cast<DWORD>(faces.corners.size());
    }
    return faces;
}

// Vertex i keeps position i; a position that takes a second, different normal gets a copy.
struct VertexNormals {
    const std::byte* fileNormals = nullptr;
    std::vector<DWORD> normalOf;    // the file normal of each vertex, copies included
    std::vector<DWORD> copySource;  // the position of vertex numVertices + i
    // (corner, copy): the corners that become a copy instead of their position's vertex.
    std::vector<std::pair<std::size_t, DWORD>> copyCorners;
};

// Each corner becomes its vertex as the normals are read, in corner order: the order in which the
// fans first meet them. Each list is checked and its corners resolved as it is read.
VertexNormals ReadNormals(IDirectXFileData* child, const std::string& what, const MeshFaces& faces) {
    const DWORD numVertices = faces.numVertices, numFaces = faces.NumFaces();
    DataCursor n(child, what + " MeshNormals");
    VertexNormals read;
    const DWORD numNormals = n.Dword();
    const std::byte* const fileNormals = read.fileNormals = n.Items(numNormals, 12, "normals");
    const DWORD numFaceNormals = n.Dword();
    // MeshNormals must describe exactly as many faces as the mesh, and each face with the same
    // corner count.
    if (numFaceNormals != numFaces)
        Invalid(what + ": MeshNormals has " + Num(numFaceNormals) + " faces for " + Num(numFaces));
    read.normalOf.assign(numVertices, kNoNeighbour);
    std::unordered_map<std::uint64_t, DWORD> copies;
    std::vector<DWORD> copyNormals;  // the normals of the copies, joined to normalOf after
    // The key packs the position into the high 32 bits and the normal into the low 32, so a
    // repeated (position, normal) pair reuses its copy. Example: with 8 vertices, (2, 5) becomes
    // vertex 8, (2, 5) again reuses 8, and (2, 6) becomes 9.
    auto copyFor = [&](DWORD p, DWORD normal) {
        const auto [found, fresh] = copies.try_emplace((std::uint64_t{p} << 32) | normal,
                                                       static_cast<DWORD>(numVertices + read.copySource.size()));
        if (fresh) {
            read.copySource.push_back(p);
            copyNormals.push_back(normal);
        }
        return found->second;
    };
    const std::vector<DWORD>& faceStart = faces.faceStart;
    DWORD* const held = read.normalOf.data();
    for (DWORD f = 0; f < numFaces; ++f) {
        const DWORD count = n.Dword();
        if (count != faceStart[f + 1] - faceStart[f])
            Invalid(what + ": MeshNormals face " + Num(f) + " has " + Num(count) + " corners, the face " +
                    Num(faceStart[f + 1] - faceStart[f]));
        const std::byte* normals = n.Items(count, 4, "normal indices");
        for (DWORD k = 0; k < count; ++k) {
            const DWORD normal = DwordAt(normals, k);
            if (normal >= numNormals)
                Invalid(what + ": MeshNormals face " + Num(f) + " uses normal " + Num(normal) + " of " +
                        Num(numNormals));
            const std::size_t corner = std::size_t{faceStart[f]} + k;
            const DWORD p = faces.corners[corner];
            if (held[p] == kNoNeighbour) held[p] = normal;
            // Only a different normal vector splits the vertex: the same index, or another index
            // with bit-identical x, y, z, keeps the corner on its position. The comparison is
            // always against the position's first normal.
            if (held[p] == normal ||
                std::memcmp(fileNormals + 12 * std::size_t{held[p]}, fileNormals + 12 * std::size_t{normal}, 12) == 0)
                continue;
            read.copyCorners.emplace_back(corner, copyFor(p, normal));
        }
    }
    // The copies' normals are appended so that normalOf[v] is indexed by final vertex number.
    read.normalOf.insert(read.normalOf.end(), copyNormals.begin(), copyNormals.end());
    return read;
}

// More coordinates than vertices are accepted; LayOutVertices reads only the first numVertices (by
// position, so copies share their position's uv). Each entry is two floats, 8 bytes.
const std::byte* ReadTexCoords(IDirectXFileData* child, const std::string& what, DWORD numVertices) {
    DataCursor t(child, what + " MeshTextureCoords");
    const DWORD count = t.Dword();
    if (count < numVertices)
        Invalid(what + ": MeshTextureCoords has " + Num(count) + " coordinates for " + Num(numVertices) +
                " vertices");
    return t.Items(count, 8, "texture coordinates");
}

// Each entry is an index plus RGBA, 20 bytes. Vertices the list does not name stay opaque white,
// and a repeated index is overwritten by its later entry.
std::vector<D3DCOLOR> ReadVertexColours(IDirectXFileData* child, const std::string& what, DWORD numVertices) {
    DataCursor c(child, what + " MeshVertexColors");
    const DWORD count = c.Dword();
    c.NeedItems(count, 20, "vertex colours");
    std::vector<D3DCOLOR> colours(numVertices, 0xFFFFFFFF);
    for (DWORD i = 0; i < count; ++i) {
        const DWORD index = c.Dword();
        const D3DCOLORVALUE colour = c.Colour(true);
        // The colour is read before the index is checked, so a truncated entry reports "ends
        // early" first.
        if (index >= numVertices)
            Invalid(what + ": MeshVertexColors colours vertex " + Num(index) + " of " + Num(numVertices));
        colours[index] = PackColour(colour);
    }
    return colours;
}

// Reads the SkinWeights layout in order: bone name, count, count vertex indices, count weights,
// offset matrix.
FileBone ReadSkinWeights(IDirectXFileData* child, const std::string& what, DWORD numVertices) {
    DataCursor s(child, what + " SkinWeights");
    FileBone bone;
    const char* name = s.String();
    bone.name = name ? name : "";
    const DWORD count = s.Dword();
    // Checks the indices and weights together, 4 bytes each, before either array is sized from
    // count.
    s.NeedItems(count, 8, "weights");
    bone.positions.resize(count);
    bone.weights.resize(count);
    for (DWORD i = 0; i < count; ++i) {
        bone.positions[i] = s.Dword();
        if (bone.positions[i] >= numVertices)
            Invalid(what + ": SkinWeights " + bone.name + " weights vertex " + Num(bone.positions[i]) + " of " +
                    Num(numVertices));
    }
    for (auto& w : bone.weights) w = s.Float();
    bone.offset = s.Matrix();
    return bone;
}

// What a Mesh object's children give; a kind the mesh does not have is left empty.
struct MeshChildren {
    std::optional<VertexNormals> normals;
    std::optional<const std::byte*> texCoords;  // where the child's data holds them
    std::optional<std::vector<D3DCOLOR>> colours;
    std::optional<MaterialList> materialList;
    std::vector<FileBone> bones;
};

// The first child of each kind counts; every SkinWeights counts when skins are read. They are read
// in the file's order, so the first fault in it is the one reported.
MeshChildren ReadChildren(const std::vector<Ref<IDirectXFileData>>& children, bool readSkin,
                          const std::string& what, const MeshFaces& faces) {
    MeshChildren read;
    for (auto& child : children) {
        const GUID& type = TypeOf(child.get());
        // A later child of a kind already read is skipped without being read, so faults inside it
        // are never reported.
        if (type == TID_D3DRMMeshNormals && !read.normals)
            read.normals = ReadNormals(child.get(), what, faces);
        else if (type == TID_D3DRMMeshTextureCoords && !read.texCoords)
            read.texCoords = ReadTexCoords(child.get(), what, faces.numVertices);
        else if (type == TID_D3DRMMeshVertexColors && !read.colours)
            read.colours = ReadVertexColours(child.get(), what, faces.numVertices);
        else if (type == TID_D3DRMMeshMaterialList && !read.materialList)
            read.materialList = ReadMaterialList(child.get(), faces.NumFaces());
        else if (type == DXFILEOBJ_SkinWeights && readSkin)
            read.bones.push_back(ReadSkinWeights(child.get(), what, faces.numVertices));
    }
    return read;
}

// The faces' corners with those the normals split pointed at their copies.
std::vector<DWORD> VertexCorners(std::vector<DWORD> corners, const std::optional<VertexNormals>& normals) {
    if (normals)
        for (const auto& [corner, copy] : normals->copyCorners) corners[corner] = copy;
    return corners;
}

// A face of n corners fans into n - 2 triangles, so the total is corners - 2 * faces. Example: a
// triangle and a quad give 7 - 4 = 3.
std::size_t TriangleCount(const MeshFaces& faces) { return faces.corners.size() - 2 * std::size_t{faces.NumFaces()}; }

// Each face fanned into triangles.
std::vector<DWORD> FanFaces(const std::vector<DWORD>& faceStart, std::vector<DWORD> corners, std::size_t triangles) {
    const DWORD numFaces = static_cast<DWORD>(faceStart.size() - 1);
    // When every face is a triangle, the corners are returned as they are.
    if (triangles == numFaces) return corners;  // triangles only: the corners are the indices
    std::vector<DWORD> indices;
    indices.reserve(3 * triangles);
    for (DWORD f = 0; f < numFaces; ++f) {
        const DWORD first = faceStart[f], count = faceStart[f + 1] - first;
        // Fans around the face's first corner and keeps its winding. A quad a, b, c, d gives (a,
        // b, c) and (a, c, d).
        for (DWORD k = 1; k + 1 < count; ++k) {
            indices.push_back(corners[first]);
            indices.push_back(corners[first + k]);
            indices.push_back(corners[first + k + 1]);
        }
    }
    return indices;
}

// Each triangle takes its face's material.
std::vector<DWORD> TriangleMaterials(const std::vector<DWORD>& faceStart, std::size_t triangles,
                                     std::vector<DWORD> faceMaterials) {
    const DWORD numFaces = static_cast<DWORD>(faceStart.size() - 1);
    // When every face is a triangle, the materials are returned as they are.
    if (triangles == numFaces) return faceMaterials;
    std::vector<DWORD> attributes;
    attributes.reserve(triangles);
    for (DWORD f = 0; f < numFaces; ++f)
        attributes.insert(attributes.end(), faceStart[f + 1] - faceStart[f] - 2, faceMaterials[f]);
    return attributes;
}

// Example: with 8 vertices and copySource {2, 2}, vertex 9 comes from position 2.
std::size_t SourceOf(DWORD numVertices, const std::vector<DWORD>& copySource, std::size_t v) {
    return v < numVertices ? v : copySource[v - numVertices];
}

// When there are no normals there are no copies; the static empty vector gives a reference that
// outlives the call.
const std::vector<DWORD>& CopySources(const MeshChildren& read) {
    static const std::vector<DWORD> none;
    return read.normals ? read.normals->copySource : none;
}

// The vertices, copies included, moved by transform: the geometry's vertex arrays and which of
// them the mesh has.
MeshGeometry LayOutVertices(const MeshFaces& faces, const MeshChildren& read, const D3DXMATRIX& transform) {
    MeshGeometry g;
    g.hasNormals = read.normals.has_value();
    g.hasTexCoords = read.texCoords.has_value();
    g.hasColours = read.colours.has_value();
    D3DXMATRIX normalMatrix;
    // Normals go through the inverse transpose. A singular transform has no inverse, so the
    // transform itself is used instead.
    if (D3DXMatrixInverse(&normalMatrix, nullptr, &transform)) D3DXMatrixTranspose(&normalMatrix, &normalMatrix);
    else normalMatrix = transform;
    const std::vector<DWORD>& copySource = CopySources(read);
    const std::size_t total = std::size_t{faces.numVertices} + copySource.size();
    // Filled in vertex order, each array written once (not cleared first).
    g.positions.reserve(total);
    if (g.hasNormals) g.normals.reserve(total);
    if (g.hasTexCoords) g.texCoords.reserve(total);
    if (g.hasColours) g.colours.reserve(total);
    // Through the identity (a mesh outside any frame) a finite vector comes out as itself plus
    // +0, exactly what the full product gives: its zero terms only turn a -0 into +0.
    const bool keepPositions = IsIdentity(transform), keepNormals = IsIdentity(normalMatrix);
    for (std::size_t v = 0; v < total; ++v) {
        const std::size_t from = SourceOf(faces.numVertices, copySource, v);
        const D3DXVECTOR3 position = VectorAt(faces.positions, from);
        if (keepPositions && IsFinite(position)) {
            g.positions.push_back(PlusZero(position));
        } else {
            D3DXVECTOR3 moved;
            D3DXVec3TransformCoord(&moved, &position, &transform);
            g.positions.push_back(moved);
        }
        if (g.hasNormals) {
            const VertexNormals& normals = *read.normals;
            D3DXVECTOR3 n(0.0f, 0.0f, 0.0f);
            // A vertex no face uses has no normal and gets zero.
            if (normals.normalOf[v] != kNoNeighbour) {
                const D3DXVECTOR3 fileNormal = VectorAt(normals.fileNormals, normals.normalOf[v]);
                if (keepNormals && IsFinite(fileNormal)) n = PlusZero(fileNormal);
                else D3DXVec3TransformNormal(&n, &fileNormal, &normalMatrix);
                const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);  // as D3DXVec3Length
                if (length > 0.0f && length != 1.0f) n /= length;  // dividing by exactly 1 changes nothing
            }
            g.normals.push_back(n);
        }
        if (g.hasTexCoords) {
            D3DXVECTOR2 uv;
            std::memcpy(&uv, *read.texCoords + 8 * from, 8);
            g.texCoords.push_back(uv);
        }
        if (g.hasColours) g.colours.push_back((*read.colours)[from]);
    }
    return g;
}

// A bone that weights a position weights every vertex made from it.
std::vector<SkinBone> GatherBones(DWORD numVertices, const std::vector<DWORD>& copySource,
                                  std::vector<FileBone> fileBones) {
    const std::size_t total = std::size_t{numVertices} + copySource.size();
    std::vector<std::vector<DWORD>> copiesOf(numVertices);
    for (std::size_t v = 0; v < total; ++v)
        copiesOf[SourceOf(numVertices, copySource, v)].push_back(static_cast<DWORD>(v));
    std::vector<SkinBone> bones;
    for (FileBone& fileBone : fileBones) {
        SkinBone bone;
        bone.name = std::move(fileBone.name);
        bone.offset = fileBone.offset;
        for (std::size_t i = 0; i < fileBone.positions.size(); ++i)
            for (DWORD v : copiesOf[fileBone.positions[i]]) {
                bone.vertices.push_back(v);
                bone.weights.push_back(fileBone.weights[i]);
            }
        bones.push_back(std::move(bone));
    }
    return bones;
}

}  // namespace

// Records the message against the file.
void ReportMeshFault(const std::string& file, const std::string& message) {
    win32::SetLoadProblem(file.c_str(), message);
}

// Reads positions and faces first, then the children (which need the face counts), then fans and
// lays out vertices. The result is moved into out only at the end, so a throw leaves out
// untouched.
void ReadMeshObject(IDirectXFileData* object, const D3DXMATRIX& transform, bool readSkin, MeshGeometry* out) {
    const std::string meshName = NameOf(object);
    const std::string what = meshName.empty() ? std::string("Mesh") : "Mesh " + meshName;
    DataCursor data(object, what);
    // Large arrays are read where the object's data holds them (it outlives this function, as do
    // the children's, held below) rather than copied out first.
    MeshFaces faces = ReadPositionsAndFaces(data, what);
    const auto children = ChildrenOf(object);
    MeshChildren read = ReadChildren(children, readSkin, what, faces);

    // Counted before faces.corners is moved out below; afterwards that vector is empty and the
    // count would be wrong.
    const std::size_t triangles = TriangleCount(faces);
    std::vector<DWORD> corners = VertexCorners(std::move(faces.corners), read.normals);
    std::vector<DWORD> indices = FanFaces(faces.faceStart, std::move(corners), triangles);
    // Without a material list every triangle takes material 0.
    std::vector<DWORD> attributes =
        read.materialList ? TriangleMaterials(faces.faceStart, triangles, std::move(read.materialList->faceMaterials))
                          : std::vector<DWORD>(triangles, 0);
    MeshGeometry g = LayOutVertices(faces, read, transform);
    g.indices = std::move(indices);
    g.attributes = std::move(attributes);
    if (read.materialList) {
        g.hasMaterialList = read.materialList->present;
        g.materials = std::move(read.materialList->materials);
    }
    // Bones exist only when readSkin asked for SkinWeights; they refer to the final vertex
    // numbers, copies included.
    if (!read.bones.empty()) g.bones = GatherBones(faces.numVertices, CopySources(read), std::move(read.bones));
    *out = std::move(g);
}

// Releases whatever BuildMesh managed to create and resets every pointer to null.
void ReleaseBuilt(BuiltMesh* built) {
    if (built->mesh) built->mesh->Release();
    if (built->adjacency) built->adjacency->Release();
    if (built->materials) built->materials->Release();
    *built = BuiltMesh{};
}

// Order: checks, mesh creation, vertices, indices, attributes, adjacency, materials. Any throw
// after creation releases everything built so far before rethrowing.
void BuildMesh(const MeshGeometry& g, DWORD options, IDirect3DDevice8* device, BuiltMesh* out) {
    const std::size_t numVertices = g.positions.size();
    const std::size_t numFaces = g.indices.size() / 3;
    // A file whose meshes have no faces between them ends here.
    if (numFaces == 0) Invalid("the file holds no faces");
    if (numVertices > 0xFFFFFFF0u || numFaces > 0xFFFFFFF0u) Invalid("the mesh is too large");
    // Without D3DXMESH_32BIT the indices are 16-bit, so a vertex count above the limit fails as an
    // invalid call rather than invalid data.
    if (!(options & D3DXMESH_32BIT) && numVertices > kMax16BitVertices)
        throw MeshFault{D3DERR_INVALIDCALL,
                        Num(numVertices) + " vertices cannot be indexed in 16 bits (D3DXMESH_32BIT not given)"};
    // The format has exactly the components the merged geometry has.
    const DWORD fvf = D3DFVF_XYZ | (g.hasNormals ? D3DFVF_NORMAL : 0) | (g.hasColours ? D3DFVF_DIFFUSE : 0) |
                      (g.hasTexCoords ? D3DFVF_TEX1 : 0);
    BuiltMesh built;
    HRESULT hr = Mesh::Create(static_cast<DWORD>(numFaces), static_cast<DWORD>(numVertices), options, fvf, device,
                              &built.mesh);
    if (FAILED(hr)) throw MeshFault{hr, "the mesh's buffers cannot be created"};
    try {
        // A negative offset means the format lacks that component; layout.size is the vertex
        // stride.
        const FvfLayout& layout = built.mesh->Layout();
        BYTE* locked = nullptr;
        if (FAILED(built.mesh->LockVertexBuffer(0, &locked)) || !locked)
            throw MeshFault{E_FAIL, "the mesh's buffers cannot be written"};
        // Interleaved straight into the buffer.
        auto* vertices = reinterpret_cast<std::byte*>(locked);
        for (std::size_t v = 0; v < numVertices; ++v) {
            std::byte* at = vertices + v * layout.size;
            std::memcpy(at, &g.positions[v], 12);
            if (layout.normal >= 0) std::memcpy(at + layout.normal, &g.normals[v], 12);
            if (layout.diffuse >= 0) std::memcpy(at + layout.diffuse, &g.colours[v], 4);
            if (layout.texCount > 0) std::memcpy(at + layout.texOffset[0], &g.texCoords[v], 8);
        }
        // Unlocked before WriteIndices, which locks the index buffer on its own.
        built.mesh->UnlockVertexBuffer();
        if (!built.mesh->WriteIndices(g.indices)) throw MeshFault{E_FAIL, "the mesh's buffers cannot be written"};
        built.mesh->Attributes() = g.attributes;

        // Point representatives of the positions with epsilon 0, so only positions that compare
        // equal are joined. They are turned into three neighbours per face in a buffer of 3 *
        // numFaces DWORDs.
        const std::vector<DWORD> reps =
            PointRepsOfPositions(reinterpret_cast<const std::byte*>(g.positions.data()), sizeof(D3DXVECTOR3),
                                 static_cast<DWORD>(numVertices), 0.0f);
        built.adjacency = CreateBuffer(nullptr, 3 * numFaces * sizeof(DWORD));
        if (!built.adjacency) throw std::bad_alloc();
        AdjacencyFromPointReps(g.indices.data(), numFaces, reps.data(), reps.size(),
                               static_cast<DWORD*>(built.adjacency->GetBufferPointer()));

        if (!g.materials.empty()) {
            // The D3DXMATERIAL array, then the texture names it points at, in one buffer.
            std::size_t bytes = g.materials.size() * sizeof(D3DXMATERIAL);
            for (const MeshMaterial& m : g.materials)
                if (m.hasTexture) bytes += m.texture.size() + 1;
            built.materials = CreateBuffer(nullptr, bytes);
            if (!built.materials) throw std::bad_alloc();
            auto* base = static_cast<char*>(built.materials->GetBufferPointer());
            auto* entries = reinterpret_cast<D3DXMATERIAL*>(base);
            char* names = base + g.materials.size() * sizeof(D3DXMATERIAL);
            for (std::size_t i = 0; i < g.materials.size(); ++i) {
                entries[i].MatD3D = g.materials[i].material;
                entries[i].pTextureFilename = nullptr;
                if (!g.materials[i].hasTexture) continue;
                std::memcpy(names, g.materials[i].texture.c_str(), g.materials[i].texture.size() + 1);
                entries[i].pTextureFilename = names;
                names += g.materials[i].texture.size() + 1;
            }
        }
    } catch (...) {
        // Rethrown so the entry point's catch chooses the code and records the message.
        ReleaseBuilt(&built);
        throw;
    }
    *out = built;
}

}  // namespace d3dx8

namespace {

using namespace d3dx8;

// Appends every mesh under a frame, moved by the frame's transform and its parents'.
void CollectFrame(IDirectXFileData* frame, const D3DXMATRIX& parent, int depth, std::vector<MeshGeometry>* parts) {
    if (depth > kMaxFrameDepth) Invalid("frames nest deeper than " + Num(kMaxFrameDepth) + " (a reference loop?)");
    auto children = ChildrenOf(frame);
    D3DXMATRIX local;
    D3DXMatrixIdentity(&local);
    for (auto& child : children)
        if (TypeOf(child.get()) == TID_D3DRMFrameTransformMatrix) {
            DataCursor data(child.get(), "FrameTransformMatrix");
            local = data.Matrix();
            break;
        }
    D3DXMATRIX combined;
    // local times parent: with row vectors a vertex goes through its own frame first, then each
    // parent outward.
    D3DXMatrixMultiply(&combined, &local, &parent);
    // Meshes and subframes are taken in child order, so parts follow the file's order.
    for (auto& child : children) {
        const GUID& type = TypeOf(child.get());
        if (type == TID_D3DRMMesh) {
            parts->emplace_back();
            ReadMeshObject(child.get(), combined, false, &parts->back());
        } else if (type == TID_D3DRMFrame) {
            CollectFrame(child.get(), combined, depth + 1, parts);
        }
    }
}

// One geometry from many: vertices and faces follow one another, each part's materials after the
// previous ones. When some parts have materials and others none, those get a plain white one.
MeshGeometry Merge(std::vector<MeshGeometry>& parts) {
    if (parts.size() == 1) return std::move(parts.front());
    MeshGeometry all;
    for (const MeshGeometry& p : parts) {
        all.hasNormals |= p.hasNormals;
        all.hasColours |= p.hasColours;
        all.hasTexCoords |= p.hasTexCoords;
        all.hasMaterialList |= p.hasMaterialList;
    }
    for (MeshGeometry& p : parts) {
        const auto vertexBase = static_cast<DWORD>(all.positions.size());
        const auto materialBase = static_cast<DWORD>(all.materials.size());
        const std::size_t n = p.positions.size();
        all.positions.insert(all.positions.end(), p.positions.begin(), p.positions.end());
        if (all.hasNormals) {
            if (p.hasNormals) all.normals.insert(all.normals.end(), p.normals.begin(), p.normals.end());
            else all.normals.resize(all.normals.size() + n, D3DXVECTOR3(0, 0, 0));
        }
        if (all.hasColours) {
            if (p.hasColours) all.colours.insert(all.colours.end(), p.colours.begin(), p.colours.end());
            else all.colours.resize(all.colours.size() + n, 0xFFFFFFFF);
        }
        if (all.hasTexCoords) {
            if (p.hasTexCoords) all.texCoords.insert(all.texCoords.end(), p.texCoords.begin(), p.texCoords.end());
            else all.texCoords.resize(all.texCoords.size() + n, D3DXVECTOR2(0, 0));
        }
        // A part without materials, among parts with them, gets one plain white material, and all
        // its faces point at it.
        if (all.hasMaterialList && !p.hasMaterialList) {
            MeshMaterial plain;
            plain.material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
            plain.material.Specular = {0.0f, 0.0f, 0.0f, 1.0f};
            plain.material.Emissive = {0.0f, 0.0f, 0.0f, 1.0f};
            p.materials.assign(1, plain);
            std::fill(p.attributes.begin(), p.attributes.end(), 0);
        }
        // Each part's indices and attributes are offset by the vertices and materials before it.
        // Example: after a part with 2 materials, attribute 1 of the next part becomes 3.
        for (DWORD i : p.indices) all.indices.push_back(i + vertexBase);
        for (DWORD a : p.attributes) all.attributes.push_back(a + materialBase);
        all.materials.insert(all.materials.end(), p.materials.begin(), p.materials.end());
    }
    return all;
}

// Outputs are handed over only after BuildMesh has succeeded. BuildMesh always creates adjacency,
// so it is released when the caller did not ask for it. The materials buffer is null when there
// are no materials.
HRESULT Finish(std::vector<MeshGeometry>& parts, DWORD options, IDirect3DDevice8* device, LPD3DXBUFFER* adjacency,
                LPD3DXBUFFER* materials, DWORD* numMaterials, LPD3DXMESH* mesh) {
    if (parts.empty()) Invalid("the file holds no mesh");
    const MeshGeometry all = Merge(parts);
    BuiltMesh built;
    BuildMesh(all, options, device, &built);
    if (numMaterials) *numMaterials = static_cast<DWORD>(all.materials.size());
    if (adjacency) *adjacency = built.adjacency;
    else built.adjacency->Release();
    if (materials) *materials = built.materials;
    else if (built.materials) built.materials->Release();
    *mesh = built.mesh;
    return D3D_OK;
}

// Called first and again on failure, so every failing return leaves the outputs null or zero.
void ClearOutputs(LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials, DWORD* numMaterials, LPD3DXMESH* mesh) {
    if (adjacency) *adjacency = nullptr;
    if (materials) *materials = nullptr;
    if (numMaterials) *numMaterials = 0;
    if (mesh) *mesh = nullptr;
}

// Names the object in messages, for example "mesh data object Box".
std::string OriginOf(IDirectXFileData* object) {
    const std::string name = NameOf(object);
    return name.empty() ? std::string("mesh data object") : "mesh data object " + name;
}

}  // namespace

// Reads every top-level Mesh and Frame in file order and ignores other top-level objects. A fault
// is recorded under the file's name, and all outputs are cleared before its code is returned.
HRESULT WINAPI D3DXLoadMeshFromX(LPCSTR fileName, DWORD options, IDirect3DDevice8* device, LPD3DXBUFFER* adjacency,
                                 LPD3DXBUFFER* materials, DWORD* numMaterials, LPD3DXMESH* mesh) {
    ClearOutputs(adjacency, materials, numMaterials, mesh);
    if (!fileName || !device || !mesh) return D3DERR_INVALIDCALL;
    const std::string origin = fileName;
    try {
        Ref<IDirectXFile> file;
        // The templates must be registered before the file is opened so that the reader knows
        // Mesh, Frame and their children.
        if (FAILED(DirectXFileCreate(file.Out())) ||
            FAILED(file->RegisterTemplates(const_cast<char*>(XFILE_TEMPLATES), XFILE_TEMPLATES_SIZE)))
            throw MeshFault{E_FAIL, "the .x reader cannot be set up"};
        Ref<IDirectXFileEnumObject> objects;
        const HRESULT opened =
            file->CreateEnumObject(const_cast<char*>(fileName), DXFILELOAD_FROMFILE, objects.Out());
        if (FAILED(opened)) {
            // The reader has already said what is wrong with the file.
            return opened == DXFILEERR_FILENOTFOUND ? E_FAIL : D3DXERR_INVALIDDATA;
        }
        std::vector<MeshGeometry> parts;
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        for (;;) {
            Ref<IDirectXFileData> top;
            // Ends at the first failure or at the end of the file.
            if (FAILED(objects->GetNextDataObject(top.Out())) || !top.get()) break;
            const GUID& type = TypeOf(top.get());
            if (type == TID_D3DRMMesh) {
                parts.emplace_back();
                ReadMeshObject(top.get(), identity, false, &parts.back());
            } else if (type == TID_D3DRMFrame) {
                CollectFrame(top.get(), identity, 0, &parts);
            }
        }
        return Finish(parts, options, device, adjacency, materials, numMaterials, mesh);
    } catch (const MeshFault& fault) {
        ReportMeshFault(origin, fault.message);
        ClearOutputs(adjacency, materials, numMaterials, mesh);
        return fault.code;
    } catch (const std::bad_alloc&) {
        ClearOutputs(adjacency, materials, numMaterials, mesh);
        return E_OUTOFMEMORY;
    }
}

// Accepts only a Mesh or a Frame object; any other type is an invalid call, with nothing recorded.
HRESULT WINAPI D3DXLoadMeshFromXof(IDirectXFileData* xofMesh, DWORD options, IDirect3DDevice8* device,
                                   LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials, DWORD* numMaterials,
                                   LPD3DXMESH* mesh) {
    ClearOutputs(adjacency, materials, numMaterials, mesh);
    if (!xofMesh || !device || !mesh) return D3DERR_INVALIDCALL;
    const std::string origin = OriginOf(xofMesh);
    try {
        std::vector<MeshGeometry> parts;
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        const GUID& type = TypeOf(xofMesh);
        if (type == TID_D3DRMMesh) {
            parts.emplace_back();
            ReadMeshObject(xofMesh, identity, false, &parts.back());
        } else if (type == TID_D3DRMFrame) {
            CollectFrame(xofMesh, identity, 0, &parts);
        } else {
            return D3DERR_INVALIDCALL;
        }
        return Finish(parts, options, device, adjacency, materials, numMaterials, mesh);
    } catch (const MeshFault& fault) {
        // Recorded against the file the object came from, prefixed with the object's name.
        ReportMeshFault(xfile::FileOf(xofMesh), origin + ": " + fault.message);
        ClearOutputs(adjacency, materials, numMaterials, mesh);
        return fault.code;
    } catch (const std::bad_alloc&) {
        ClearOutputs(adjacency, materials, numMaterials, mesh);
        return E_OUTOFMEMORY;
    }
}
