// Mesh utilities: vertex layouts of FVF codes and their declarations, the attribute sort behind
// Optimize, adjacency and point representatives, vertex normals and bounds.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>

#include "platform/d3dx8/mesh_local.h"

namespace d3dx8 {
namespace {

// Vertex-shader input registers of the fixed-function vertex components.
constexpr DWORD kRegPosition = 0;
constexpr DWORD kRegBlendWeight = 1;
constexpr DWORD kRegBlendIndices = 2;
constexpr DWORD kRegNormal = 3;
constexpr DWORD kRegPointSize = 4;
constexpr DWORD kRegDiffuse = 5;
constexpr DWORD kRegSpecular = 6;
constexpr DWORD kRegTexCoord0 = 7;

// Copies the twelve bytes instead of casting the pointer, so a position can be read at any byte
// offset and any vertex stride with no alignment requirement.
D3DXVECTOR3 ReadVector(const std::byte* at) {
    D3DXVECTOR3 v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Disjoint sets whose representative is always the smallest member.
class MinUnion {
public:
    // Each of the n elements starts as its own set. Find and Join take only indices 0 to n-1.
    explicit MinUnion(DWORD n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), DWORD{0}); }
    DWORD Find(DWORD v) {
        // Path halving: each step points the visited element at its grandparent, so repeated finds
        // flatten a long chain. Roots never change here, so the smallest-member invariant is
        // untouched.
        while (parent_[v] != v) {
            parent_[v] = parent_[parent_[v]];
            v = parent_[v];
        }
        return v;
    }
    void Join(DWORD a, DWORD b) {
        a = Find(a);
        b = Find(b);
        // Hanging the larger root under the smaller keeps each root the minimum of its set,
        // because the new root is the smaller of two set minima. Joining two members of one set
        // does nothing. Example: Join(7, 3) with both as roots sets parent_[7] = 3, so Find(7)
        // returns 3.
        if (a < b) parent_[b] = a;
        else if (b < a) parent_[a] = b;
    }
    std::vector<DWORD> Representatives() {
        // Calling Find on every element also flattens the trees; reps[v] is the smallest element
        // in v's set.
        std::vector<DWORD> reps(parent_.size());
        for (DWORD v = 0; v < reps.size(); ++v) reps[v] = Find(v);
        return reps;
    }

private:
    std::vector<DWORD> parent_;
};

// A total order on floats (NaNs included), so sorting positions is always well defined.
std::int32_t OrderedBits(float f) {
    auto bits = std::bit_cast<std::int32_t>(f);
    // Non-negative floats already order by their bits. Negative floats grow in bits as they fall,
    // so they are mirrored below zero: -1.0f (0xBF800000) becomes -0x3F800000, the negation of
    // +1.0f's bits, and -0.0f becomes 0, equal to +0.0f. NaNs with the sign bit land below
    // -infinity; the other NaNs land above +infinity.
    return bits < 0 ? static_cast<std::int32_t>(0x80000000u - static_cast<std::uint32_t>(bits)) : bits;
}

// A position as an exact key, -0 and +0 alike.
struct PointKey {
    std::uint32_t x, y, z;
    bool operator==(const PointKey&) const = default;
};
std::uint64_t HashOf(const PointKey& k) {
    // Each coordinate's bits are spread over 64 bits by their own multiplier, and the three
    // results are xored. The shift at the end folds the high bits into the low ones, which are all
    // the table mask keeps.
    std::uint64_t h = (std::uint64_t{k.x} * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t{k.y} * 0xC2B2AE3D27D4EB4Full) ^
                      (std::uint64_t{k.z} * 0x165667B19E3779F9ull);
    return h ^ (h >> 29);
}
// -0.0f compares equal to 0.0f, so it is replaced by +0.0f and both give bits 0. Every other
// value, NaN included, keeps its own bits.
std::uint32_t KeyBits(float f) { return std::bit_cast<std::uint32_t>(f == 0.0f ? 0.0f : f); }

// Reads faces × 3 indices, widening 16-bit ones to DWORD when the mesh lacks D3DXMESH_32BIT. On a
// failed or null lock it returns false and leaves *out untouched; otherwise the buffer is unlocked
// after the copy.
bool ReadMeshIndices(ID3DXBaseMesh* mesh, std::vector<DWORD>* out) {
    const DWORD count = mesh->GetNumFaces() * 3;
    const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    BYTE* data = nullptr;
    if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data)) || !data) return false;
    out->resize(count);
    for (DWORD i = 0; i < count; ++i) {
        if (wide) {
            // memcpy reads each index without assuming the locked pointer is aligned.
            std::memcpy(&(*out)[i], data + 4 * i, 4);
        } else {
            WORD w;
            std::memcpy(&w, data + 2 * i, 2);
            (*out)[i] = w;
        }
    }
    mesh->UnlockIndexBuffer();
    return true;
}

}  // namespace

// Lays out a vertex in FVF order: position, blend weights, normal, point size, diffuse, specular,
// then texture sets. Each component's byte offset follows the end of the one before it, and an
// absent component gets -1. Example: XYZ | NORMAL | DIFFUSE | TEX1 with a two-float set gives
// normal 12, diffuse 24, texOffset[0] 28 and size 36. An unknown position type, or more than eight
// texture sets, returns a default-constructed layout that this function never marks valid.
FvfLayout DescribeFvf(DWORD fvf) {
    FvfLayout layout;
    switch (fvf & D3DFVF_POSITION_MASK) {
        case D3DFVF_XYZ: layout.positionFloats = 3; break;
        case D3DFVF_XYZRHW: layout.positionFloats = 4; break;
        case D3DFVF_XYZB1: case D3DFVF_XYZB2: case D3DFVF_XYZB3: case D3DFVF_XYZB4: case D3DFVF_XYZB5:
            layout.positionFloats = 3;
            // XYZB1 to XYZB5 sit 2 apart above XYZRHW, so half the difference is the blend weight
            // count: XYZB1 gives 1 and XYZB5 gives 5.
            layout.blendFloats = static_cast<int>(((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZRHW) / 2);
            break;
        default: return layout;
    }
    int offset = 4 * (layout.positionFloats + layout.blendFloats);
    // For a present component, returns the current offset and advances by the component's size; an
    // absent one gets -1 and takes no bytes. The calls must run in FVF order, because each offset
    // depends on the ones before it.
    auto take = [&offset](bool present, int bytes) {
        if (!present) return -1;
        const int at = offset;
        offset += bytes;
        return at;
    };
    layout.normal = take(fvf & D3DFVF_NORMAL, 12);
    layout.pointSize = take(fvf & D3DFVF_PSIZE, 4);
    layout.diffuse = take(fvf & D3DFVF_DIFFUSE, 4);
    layout.specular = take(fvf & D3DFVF_SPECULAR, 4);
    layout.texCount = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    // The four-bit count field can say up to 15; anything over eight is refused as an invalid
    // layout.
    if (layout.texCount > 8) return FvfLayout{};
    for (int i = 0; i < layout.texCount; ++i) {
        static constexpr int kFloats[4] = {2, 3, 4, 1};
        // Each set has a two-bit format field starting at bit 16, two bits per set. Format 0 means
        // two floats, 1 three, 2 four and 3 one, as the table lists.
        layout.texFloats[i] = kFloats[(fvf >> (16 + 2 * i)) & 3];
        layout.texOffset[i] = offset;
        offset += 4 * layout.texFloats[i];
    }
    layout.size = static_cast<UINT>(offset);
    layout.valid = true;
    return layout;
}

// ---- Attribute sort and vertex order ----

std::vector<D3DXATTRIBUTERANGE> BuildAttributeTable(const std::vector<DWORD>& indices,
                                                    const std::vector<DWORD>& attributes) {
    // Makes one range per run of equal neighbouring attributes, so the attributes should already
    // be sorted: {0, 1, 0} yields three ranges. Each range's vertex span runs from the smallest to
    // the largest index its faces use. Example: attributes {0, 0, 1} with faces (0,1,2), (2,1,3),
    // (4,5,6) give {0, 0, 2, 0, 4} and {1, 2, 1, 4, 3}. indices must hold 3 entries per attribute.
    std::vector<D3DXATTRIBUTERANGE> table;
    const DWORD faces = static_cast<DWORD>(attributes.size());
    for (DWORD start = 0; start < faces;) {
        DWORD end = start;
        DWORD low = kNoNeighbour, high = 0;
        while (end < faces && attributes[end] == attributes[start]) {
            for (int k = 0; k < 3; ++k) {
                low = std::min(low, indices[3 * end + k]);
                high = std::max(high, indices[3 * end + k]);
            }
            ++end;
        }
        table.push_back({attributes[start], start, end - start, low, high - low + 1});
        start = end;
    }
    return table;
}

// Plans a new face order, new indices and vertexOrder without touching any buffer;
// vertexOrder[new] names the old vertex that each new vertex copies. Any of ATTRSORT, VERTEXCACHE
// or STRIPREORDER sorts the faces by attribute. The attribute table is built only for a sorted
// order.
MeshOrder PlanOptimize(DWORD flags, const std::vector<DWORD>& indices, const std::vector<DWORD>& attributes,
                       DWORD numVertices) {
    MeshOrder order;
    const DWORD faces = static_cast<DWORD>(attributes.size());
    order.sorted = (flags & (D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER)) != 0;
    order.faceOrder.resize(faces);
    std::iota(order.faceOrder.begin(), order.faceOrder.end(), DWORD{0});
    // stable_sort keeps the faces of one attribute in their old relative order, so a face moves
    // only because of attribute changes.
    if (order.sorted)
        std::stable_sort(order.faceOrder.begin(), order.faceOrder.end(),
                         [&attributes](DWORD a, DWORD b) { return attributes[a] < attributes[b]; });

    order.indices.resize(3 * static_cast<std::size_t>(faces));
    if (flags & D3DXMESHOPT_IGNOREVERTS) {
        order.vertexOrder.resize(numVertices);
        std::iota(order.vertexOrder.begin(), order.vertexOrder.end(), DWORD{0});
        // With IGNOREVERTS, vertices keep their numbers and each face's indices simply move with
        // the face.
        for (DWORD f = 0; f < faces; ++f)
            for (int k = 0; k < 3; ++k) order.indices[3 * f + k] = indices[3 * order.faceOrder[f] + k];
    } else {
        // Vertices in the order the new faces first use them; with a split, a vertex that two
        // groups share is copied so each group's vertices form one block.
        const bool split = order.sorted && !(flags & D3DXMESHOPT_DONOTSPLIT);
        std::vector<DWORD> group(numVertices, kNoNeighbour);
        std::vector<DWORD> current(numVertices, kNoNeighbour);
        std::vector<bool> used(numVertices, false);
        DWORD groupNumber = 0;
        for (DWORD f = 0; f < faces; ++f) {
            const DWORD old = order.faceOrder[f];
            // In split mode, a new group starts at each attribute change in the sorted order.
            if (split && f > 0 && attributes[old] != attributes[order.faceOrder[f - 1]]) ++groupNumber;
            for (int k = 0; k < 3; ++k) {
                const DWORD v = indices[3 * old + k];
                // When split, a vertex is fresh if its last copy belongs to an earlier group; it
                // is then copied again and current[v] moves to the new copy, which later faces of
                // the same group use. When not split, only the first use places a vertex. Example:
                // sorted faces (2,3,0) with attribute 0, then (0,1,2) with attribute 1, give
                // vertexOrder {2,3,0,0,1,2} when split and {2,3,0,1} when not.
                const bool fresh = split ? group[v] != groupNumber : current[v] == kNoNeighbour;
                if (fresh) {
                    group[v] = groupNumber;
                    current[v] = static_cast<DWORD>(order.vertexOrder.size());
                    order.vertexOrder.push_back(v);
                    used[v] = true;
                }
                order.indices[3 * f + k] = current[v];
            }
        }
        // Without COMPACT, vertices that no face uses are kept after the used ones, in their old
        // order, so vertexOrder covers every old vertex at least once. With COMPACT they are
        // dropped.
        if (!(flags & D3DXMESHOPT_COMPACT))
            for (DWORD v = 0; v < numVertices; ++v)
                if (!used[v]) order.vertexOrder.push_back(v);
    }
    if (order.sorted) {
        std::vector<DWORD> sortedAttributes(faces);
        // The table needs the attributes in the new face order so they line up with order.indices.
        for (DWORD f = 0; f < faces; ++f) sortedAttributes[f] = attributes[order.faceOrder[f]];
        order.table = BuildAttributeTable(order.indices, sortedAttributes);
    }
    return order;
}

// ---- Adjacency ----

std::vector<DWORD> PointRepsOfPositions(const std::byte* positions, std::size_t stride, DWORD numVertices,
                                        float epsilon) {
    // reps[v] is the smallest vertex whose position v shares exactly or, when epsilon is positive,
    // within epsilon on each axis. stride is the byte distance between successive positions and
    // may be a whole vertex.
    auto at = [positions, stride](DWORD v) { return ReadVector(positions + std::size_t{v} * stride); };
    auto keyOf = [](const D3DXVECTOR3& p) { return PointKey{KeyBits(p.x), KeyBits(p.y), KeyBits(p.z)}; };
    // Equal positions meet at once through a hash, so many vertices on one point cost no more
    // than one; only the distinct points are compared within epsilon. The table is open-addressed
    // and at most half full, holding the first vertex seen at each point, which is the lowest
    // vertex there and so its representative.
    std::vector<DWORD> reps(numVertices);
    std::vector<DWORD> distinct;
    if (epsilon > 0.0f) distinct.reserve(numVertices);
    // The capacity is the smallest power of two from 16 that is at least twice the vertex count
    // (20 vertices give 64). The mask below then works as a modulus, and probing always reaches an
    // empty slot.
    std::size_t capacity = 16;
    while (capacity < 2 * std::size_t{numVertices}) capacity *= 2;
    std::vector<DWORD> seen(capacity, kNoNeighbour);
    for (DWORD v = 0; v < numVertices; ++v) {
        const D3DXVECTOR3 p = at(v);
        reps[v] = v;
        // NaN compares unequal even to itself, so such a vertex stays its own representative and
        // is never entered or compared.
        if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) continue;  // equal to nothing
        const PointKey key = keyOf(p);
        std::size_t slot = HashOf(key) & (capacity - 1);
        for (;;) {
            const DWORD first = seen[slot];
            if (first == kNoNeighbour) {
                seen[slot] = v;
                if (epsilon > 0.0f) distinct.push_back(v);
                break;
            }
            // The table stores vertex numbers rather than keys, so the stored vertex's position is
            // reread and rekeyed for the comparison.
            if (keyOf(at(first)) == key) {
                reps[v] = first;
                break;
            }
            // Linear probing, wrapping at the end through the mask.
            slot = (slot + 1) & (capacity - 1);
        }
    }
    // Written as !(epsilon > 0) so that a NaN or non-positive epsilon also means exact matching
    // only.
    if (!(epsilon > 0.0f)) return reps;
    // The sets start from the exact matches, so vertices on one point already share a set and only
    // the first of them, kept in distinct, needs comparing.
    MinUnion sets(numVertices);
    for (DWORD v = 0; v < numVertices; ++v)
        if (reps[v] != v) sets.Join(reps[v], v);
    // Sorting by x lets the scan below stop early. Ties fall back to the vertex number, so the
    // order is fully defined.
    std::sort(distinct.begin(), distinct.end(), [&at](DWORD a, DWORD b) {
        const std::int32_t xa = OrderedBits(at(a).x), xb = OrderedBits(at(b).x);
        return xa != xb ? xa < xb : a < b;
    });
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        const D3DXVECTOR3 p = at(distinct[i]);
        for (std::size_t j = i + 1; j < distinct.size(); ++j) {
            const D3DXVECTOR3 q = at(distinct[j]);
            // Later entries only grow in x, so once the x gap exceeds epsilon no further entry can
            // match. The test is negated so that a NaN gap also ends the scan.
            if (!(q.x - p.x <= epsilon)) break;
            // Closeness is tested per axis, which makes a box rather than a sphere, and joins
            // chain. Example: with epsilon 1, points at x = 0, 0.6 and 1.2 all share one
            // representative, though the outer two are 1.2 apart.
            if (std::fabs(q.y - p.y) <= epsilon && std::fabs(q.z - p.z) <= epsilon) sets.Join(distinct[i], distinct[j]);
        }
    }
    // By MinUnion's invariant, each vertex's representative is the smallest vertex in its set.
    return sets.Representatives();
}

std::vector<DWORD> PointRepsByPosition(const std::byte* vertices, DWORD numVertices, const FvfLayout& layout,
                                       float epsilon) {
    // Positions sit at the start of each vertex, so the vertex size is the stride.
    return PointRepsOfPositions(vertices, layout.size, numVertices, epsilon);
}

// Writes adjacency[3f + k], the face across edge k of face f, which runs from corner k to corner k
// + 1 (corner 2 wraps back to 0). Edges are compared by point representative, so faces with
// separate vertices at shared positions still meet. indices must hold 3 × faces entries, each
// representative must be below points, and adjacency needs 3 × faces slots. More than (2^31 - 1) /
// 3 faces throws std::bad_alloc.
void AdjacencyFromPointReps(const DWORD* indices, std::size_t faces, const DWORD* pointReps, std::size_t points,
                            DWORD* adjacency) {
    // An edge copy is held as its larger end above its slot (shifted up one) and which way round
    // it runs, so slots must stay below 2^31.
    if (faces > 0x7FFFFFFFu / 3) throw std::bad_alloc();
    // Every slot is written exactly once below (a folded edge's in the count), so adjacency is
    // not cleared first.
    // Every edge goes into the bucket of its smaller end, in slot order (a counting sort); sorting
    // a bucket then puts each edge's copies together, oldest first.
    std::vector<DWORD> bucketEnd(points + 1, 0);
    // The first pass counts each bucket's edges one place ahead, so the prefix sum below turns the
    // counts into bucket starts.
    for (std::size_t f = 0; f < faces; ++f) {
        const DWORD r[3] = {pointReps[indices[3 * f]], pointReps[indices[3 * f + 1]], pointReps[indices[3 * f + 2]]};
        for (int k = 0; k < 3; ++k) {
            const DWORD a = r[k], b = r[k == 2 ? 0 : k + 1];
            if (a != b) ++bucketEnd[std::min(a, b) + 1];
            else adjacency[3 * f + k] = kNoNeighbour;  // an edge folded to one point pairs with nothing
        }
    }
    // After the sum, bucketEnd[p] is where bucket p starts; the fill below advances it to where
    // bucket p ends.
    for (std::size_t p = 0; p < points; ++p) bucketEnd[p + 1] += bucketEnd[p];
    // Every entry is written below, so the storage is left uninitialised rather than cleared first.
    const std::unique_ptr<std::uint64_t[]> edges(new std::uint64_t[bucketEnd[points]]);
    for (std::size_t f = 0; f < faces; ++f) {
        const DWORD r[3] = {pointReps[indices[3 * f]], pointReps[indices[3 * f + 1]], pointReps[indices[3 * f + 2]]};
        for (int k = 0; k < 3; ++k) {
            const DWORD a = r[k], b = r[k == 2 ? 0 : k + 1];
            if (a == b) continue;
            const bool down = a > b;
            const std::uint64_t slot = 3 * f + k;
            // Example: a face 0 whose corner representatives are 5, 2, 7 stores edge 0 (5 to 2) in
            // bucket 2 as 5 << 32 | 0 << 1 | 1. The final 1 is there because the edge runs from
            // the larger end down.
            edges[bucketEnd[down ? b : a]++] = std::uint64_t{down ? a : b} << 32 | slot << 1 | down;
        }
    }
    // bucketEnd[p] now ends bucket p; bucket p starts where bucket p - 1 ends.

    auto slotOf = [](std::uint64_t e) { return static_cast<DWORD>(e) >> 1; };
    auto wayOf = [](std::uint64_t e) { return static_cast<int>(e & 1); };
    // Within one edge's copies, each pairs with the oldest copy still open that runs the other way
    // round in another face.
    std::vector<DWORD> open[2];
    // Pairs greedily in slot order: a copy takes the first open copy of the other direction from a
    // different face, and otherwise waits as open. Copies still open at the end get no neighbour.
    // Example: copies up (face 1), down (face 2), down (face 3) pair faces 1 and 2 and leave face
    // 3 without a neighbour.
    auto pairUp = [&](const std::uint64_t* first, const std::uint64_t* last) {
        open[0].clear();
        open[1].clear();
        for (const std::uint64_t* e = first; e != last; ++e) {
            const DWORD slot = slotOf(*e);
            const int way = wayOf(*e);
            std::vector<DWORD>& other = open[1 - way];
            auto partner = std::find_if(other.begin(), other.end(), [&](DWORD o) { return o / 3 != slot / 3; });
            if (partner == other.end()) {
                open[way].push_back(slot);
                continue;
            }
            adjacency[slot] = *partner / 3;
            adjacency[*partner] = slot / 3;
            other.erase(partner);
        }
        for (const std::vector<DWORD>& unpaired : open)
            for (DWORD slot : unpaired) adjacency[slot] = kNoNeighbour;
    };
    std::size_t begin = 0;
    for (std::size_t p = 0; p < points; ++p) {
        std::uint64_t* first = edges.get() + begin;
        std::uint64_t* last = edges.get() + bucketEnd[p];
        begin = bucketEnd[p];
        // A bucket with one edge has nothing to pair with, so that edge is a boundary.
        if (last - first < 2) {
            if (first != last) adjacency[slotOf(*first)] = kNoNeighbour;
            continue;
        }
        if (last - first <= 16) {
            // Buckets are mostly a handful of entries: an insertion sort beats the general one.
            for (std::uint64_t* i = first + 1; i != last; ++i) {
                // Insertion sort: each entry shifts left past the larger entries before it.
                const std::uint64_t e = *i;
                std::uint64_t* j = i;
                for (; j != first && *(j - 1) > e; --j) *j = *(j - 1);
                *j = e;
            }
        } else {
            std::sort(first, last);
        }
        while (first != last) {
            // Entries in this bucket with the same larger end are copies of one edge; next stops
            // at the first entry of another edge.
            const std::uint64_t larger = *first >> 32;
            std::uint64_t* next = first + 1;
            while (next != last && *next >> 32 == larger) ++next;
            if (next - first == 2) {
                // The usual case: two faces on the edge, paired when they hold it opposite ways.
                const DWORD s0 = slotOf(first[0]), s1 = slotOf(first[1]);
                // Two copies pair only when they come from different faces and run in opposite
                // directions. Copies running the same way, as from faces wound differently, both
                // get no neighbour.
                const bool pair = s0 / 3 != s1 / 3 && wayOf(first[0]) != wayOf(first[1]);
                adjacency[s0] = pair ? s1 / 3 : kNoNeighbour;
                adjacency[s1] = pair ? s0 / 3 : kNoNeighbour;
            } else if (next - first > 2) {
                pairUp(first, next);
            } else {
                // A single copy of an edge lies on a boundary.
                adjacency[slotOf(*first)] = kNoNeighbour;
            }
            first = next;
        }
    }
}

std::vector<DWORD> AdjacencyFromPointReps(const std::vector<DWORD>& indices, const std::vector<DWORD>& pointReps) {
    // Indices past the last whole triangle are ignored, and pointReps.size() is taken as the
    // number of points.
    std::vector<DWORD> adjacency(indices.size() / 3 * 3);
    AdjacencyFromPointReps(indices.data(), indices.size() / 3, pointReps.data(), pointReps.size(), adjacency.data());
    return adjacency;
}

// Joins the corners of every edge whose two faces name each other, so vertices along a shared edge
// take the smallest of them as representative. A link to an out-of-range face, a link to the face
// itself, or a link the neighbour does not return adds nothing. Every index must be below
// numVertices.
std::vector<DWORD> PointRepsFromAdjacency(const std::vector<DWORD>& indices, const DWORD* adjacency,
                                          DWORD numVertices) {
    const DWORD faces = static_cast<DWORD>(indices.size() / 3);
    MinUnion sets(numVertices);
    for (DWORD f = 0; f < faces; ++f) {
        for (int k = 0; k < 3; ++k) {
            const DWORD g = adjacency[3 * f + k];
            if (g >= faces || g == f) continue;
            for (int j = 0; j < 3; ++j) {
                if (adjacency[3 * g + j] != f) continue;
                // The shared edge runs the other way round in the neighbour.
                sets.Join(indices[3 * f + k], indices[3 * g + (j + 1) % 3]);
                sets.Join(indices[3 * f + (k + 1) % 3], indices[3 * g + j]);
                // Only the first slot of g that names f is used.
                break;
            }
        }
    }
    return sets.Representatives();
}

}  // namespace d3dx8

using namespace d3dx8;

// An FVF that DescribeFvf cannot lay out gives 0.
UINT WINAPI D3DXGetFVFVertexSize(DWORD fvf) {
    const FvfLayout layout = DescribeFvf(fvf);
    return layout.valid ? layout.size : 0;
}

// Writes the stream-0 declaration for the FVF, placing each component in its fixed register and
// ending with D3DVSD_END. The longest output is 17 tokens: stream, position, weights, indices,
// normal, point size, two colours, eight sets and end. XYZB5 is refused, so at most four blend
// floats are declared.
HRESULT WINAPI D3DXDeclaratorFromFVF(DWORD fvf, DWORD declaration[MAX_FVF_DECL_SIZE]) {
    const FvfLayout layout = DescribeFvf(fvf);
    if (!declaration || !layout.valid || layout.blendFloats > 4) return D3DERR_INVALIDCALL;
    DWORD* out = declaration;
    *out++ = D3DVSD_STREAM(0);
    *out++ = D3DVSD_REG(kRegPosition, layout.positionFloats == 4 ? D3DVSDT_FLOAT4 : D3DVSDT_FLOAT3);
    int weights = layout.blendFloats;
    // With LASTBETA_UBYTE4, the last blend float holds four byte indices. It is declared as UBYTE4
    // in register 2 and dropped from the weights, so XYZB3 with it gives FLOAT2 weights plus
    // UBYTE4 indices.
    const bool packedIndices = weights > 0 && (fvf & D3DFVF_LASTBETA_UBYTE4);
    if (packedIndices) --weights;
    // FLOAT1 to FLOAT4 are consecutive type codes, so adding count - 1 to FLOAT1 picks the type.
    if (weights > 0) *out++ = D3DVSD_REG(kRegBlendWeight, D3DVSDT_FLOAT1 + (weights - 1));
    if (packedIndices) *out++ = D3DVSD_REG(kRegBlendIndices, D3DVSDT_UBYTE4);
    if (layout.normal >= 0) *out++ = D3DVSD_REG(kRegNormal, D3DVSDT_FLOAT3);
    if (layout.pointSize >= 0) *out++ = D3DVSD_REG(kRegPointSize, D3DVSDT_FLOAT1);
    if (layout.diffuse >= 0) *out++ = D3DVSD_REG(kRegDiffuse, D3DVSDT_D3DCOLOR);
    if (layout.specular >= 0) *out++ = D3DVSD_REG(kRegSpecular, D3DVSDT_D3DCOLOR);
    // Set i goes to register kRegTexCoord0 + i with one to four floats.
    for (int i = 0; i < layout.texCount; ++i)
        *out++ = D3DVSD_REG(kRegTexCoord0 + i, D3DVSDT_FLOAT1 + (layout.texFloats[i] - 1));
    *out++ = D3DVSD_END();
    return D3D_OK;
}

// Accepts the register and type pairs that D3DXDeclaratorFromFVF writes: stream 0 first, registers
// strictly rising, and texture sets in consecutive registers from 7. Any other declaration returns
// D3DERR_INVALIDCALL and leaves *fvf unwritten.
HRESULT WINAPI D3DXFVFFromDeclarator(const DWORD* declaration, DWORD* fvf) {
    if (!declaration || !fvf) return D3DERR_INVALIDCALL;
    if (declaration[0] != D3DVSD_STREAM(0)) return D3DERR_INVALIDCALL;
    DWORD result = 0;
    DWORD weights = 0;
    bool packedIndices = false;
    int nextRegister = 0;  // components must come in the FVF's own order
    DWORD texCount = 0;
    // A declaration longer than any FVF could give is refused rather than read on.
    for (int i = 1; i < 64; ++i) {
        const DWORD token = declaration[i];
        if (token == D3DVSD_END()) {
            // A declaration without a position is refused.
            if (!(result & D3DFVF_POSITION_MASK)) return D3DERR_INVALIDCALL;
            if (weights > 0 || packedIndices) {
                if (result & D3DFVF_XYZRHW) return D3DERR_INVALIDCALL;
                const DWORD blend = weights + (packedIndices ? 1 : 0);
                // Blend floats move into the position type, and XYZRHW with blend data has already
                // been refused. XYZRHW + 2 × count is XYZB<count>, so two weights plus packed
                // indices give 3: XYZB3 with LASTBETA_UBYTE4.
                result = (result & ~D3DFVF_POSITION_MASK) | (D3DFVF_XYZRHW + 2 * blend);
                if (packedIndices) result |= D3DFVF_LASTBETA_UBYTE4;
            }
            *fvf = result | (texCount << D3DFVF_TEXCOUNT_SHIFT);
            return D3D_OK;
        }
        // Only plain stream-data loads (no skips, tessellator, constants or second stream).
        if ((token & D3DVSD_TOKENTYPEMASK) != D3DVSD_MAKETOKENTYPE(D3DVSD_TOKEN_STREAMDATA) || (token & (1u << 28)))
            return D3DERR_INVALIDCALL;
        // The low five bits hold the register; the data type is read from its shifted four-bit
        // field.
        const DWORD reg = token & 0x1F;
        const DWORD type = (token >> D3DVSD_DATATYPESHIFT) & 0xF;
        // Registers must rise strictly, which also rejects a register declared twice.
        if (static_cast<int>(reg) < nextRegister) return D3DERR_INVALIDCALL;
        nextRegister = static_cast<int>(reg) + 1;
        // Each register accepts only the type D3DXDeclaratorFromFVF gives it. A blend-weight
        // register of FLOAT1 to FLOAT4 means one to four weights, held back until the end token.
        if (reg == kRegPosition && type == D3DVSDT_FLOAT3) result |= D3DFVF_XYZ;
        else if (reg == kRegPosition && type == D3DVSDT_FLOAT4) result |= D3DFVF_XYZRHW;
        else if (reg == kRegBlendWeight && type <= D3DVSDT_FLOAT4) weights = type + 1;
        else if (reg == kRegBlendIndices && type == D3DVSDT_UBYTE4) packedIndices = true;
        else if (reg == kRegNormal && type == D3DVSDT_FLOAT3) result |= D3DFVF_NORMAL;
        else if (reg == kRegPointSize && type == D3DVSDT_FLOAT1) result |= D3DFVF_PSIZE;
        else if (reg == kRegDiffuse && type == D3DVSDT_D3DCOLOR) result |= D3DFVF_DIFFUSE;
        else if (reg == kRegSpecular && type == D3DVSDT_D3DCOLOR) result |= D3DFVF_SPECULAR;
        else if (reg == kRegTexCoord0 + texCount && texCount < 8 && type <= D3DVSDT_FLOAT4) {
            // Set n must sit in register 7 + n, so sets come without gaps. The type, which is the
            // float count minus one, picks the set's two-bit format at bit 16 + 2n.
            static constexpr DWORD kFormat[4] = {D3DFVF_TEXTUREFORMAT1, D3DFVF_TEXTUREFORMAT2, D3DFVF_TEXTUREFORMAT3,
                                                 D3DFVF_TEXTUREFORMAT4};
            result |= kFormat[type] << (16 + 2 * texCount);
            ++texCount;
        } else {
            return D3DERR_INVALIDCALL;
        }
    }
    // No end token was found within 64 tokens.
    return D3DERR_INVALIDCALL;
}

// Each vertex normal becomes the normalised sum of the unit normals of its faces, so every face
// counts the same whatever its area. With adjacency, sums are pooled per representative from
// PointRepsFromAdjacency, so vertices joined across shared edges get one normal; without it, each
// vertex sums only its own faces. Positions are read at offset 0, and normals are written at the
// layout's normal offset.
HRESULT WINAPI D3DXComputeNormals(LPD3DXBASEMESH mesh, const DWORD* adjacency) {
    if (!mesh) return D3DERR_INVALIDCALL;
    const FvfLayout layout = DescribeFvf(mesh->GetFVF());
    if (!layout.valid || layout.normal < 0) return D3DERR_INVALIDCALL;
    const DWORD numVertices = mesh->GetNumVertices();
    std::vector<DWORD> indices;
    // The indices are read and the index buffer unlocked before the vertex buffer is locked.
    if (!ReadMeshIndices(mesh, &indices)) return D3DERR_INVALIDCALL;

    std::vector<DWORD> reps(numVertices);
    std::iota(reps.begin(), reps.end(), DWORD{0});
    const bool indicesValid =
        std::all_of(indices.begin(), indices.end(), [numVertices](DWORD i) { return i < numVertices; });
    // Adjacency is used only when every index is in range, because PointRepsFromAdjacency indexes
    // its sets with the indices.
    if (adjacency && indicesValid) reps = PointRepsFromAdjacency(indices, adjacency, numVertices);

    BYTE* data = nullptr;
    HRESULT hr = mesh->LockVertexBuffer(0, &data);
    // A failed lock returns its own code; a success with a null pointer returns
    // D3DERR_INVALIDCALL.
    if (FAILED(hr) || !data) return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
    auto* vertices = reinterpret_cast<std::byte*>(data);
    std::vector<D3DXVECTOR3> sums(numVertices, D3DXVECTOR3(0, 0, 0));
    for (std::size_t f = 0; f + 2 < indices.size(); f += 3) {
        const DWORD a = indices[f], b = indices[f + 1], c = indices[f + 2];
        // Faces with an index past the vertex count are skipped.
        if (a >= numVertices || b >= numVertices || c >= numVertices) continue;
        const D3DXVECTOR3 p0 = ReadVector(vertices + std::size_t{a} * layout.size);
        const D3DXVECTOR3 e1 = ReadVector(vertices + std::size_t{b} * layout.size) - p0;
        const D3DXVECTOR3 e2 = ReadVector(vertices + std::size_t{c} * layout.size) - p0;
        D3DXVECTOR3 n;
        // The cross product (b - a) × (c - a) follows the corner order, so the two windings of one
        // triangle give opposite normals.
        D3DXVec3Cross(&n, &e1, &e2);
        const float length = D3DXVec3Length(&n);
        if (!(length > 0.0f) || !std::isfinite(length)) continue;  // degenerate faces add nothing
        n /= length;
        sums[reps[a]] += n;
        sums[reps[b]] += n;
        sums[reps[c]] += n;
    }
    for (DWORD v = 0; v < numVertices; ++v) {
        D3DXVECTOR3 n = sums[reps[v]];
        const float length = D3DXVec3Length(&n);
        // A vertex whose face normals cancel, or whose faces were all skipped, gets a zero normal.
        if (length > 0.0f) n /= length;
        std::memcpy(vertices + std::size_t{v} * layout.size + layout.normal, &n, sizeof n);
    }
    mesh->UnlockVertexBuffer();
    return D3D_OK;
}

// The centre is the mean of all positions, summed in double, and the radius is the distance to the
// farthest position from it. The sphere holds every point but need not be the smallest: points at
// x = 0, 0 and 3 give centre 1 and radius 2, where 1.5 would do.
HRESULT WINAPI D3DXComputeBoundingSphere(const void* pointsFVF, DWORD numVertices, DWORD fvf, D3DXVECTOR3* center,
                                         FLOAT* radius) {
    const FvfLayout layout = DescribeFvf(fvf);
    // A null buffer is refused only when there are vertices to read.
    if (!center || !radius || !layout.valid || (numVertices > 0 && !pointsFVF)) return D3DERR_INVALIDCALL;
    const auto* bytes = static_cast<const std::byte*>(pointsFVF);
    double sx = 0, sy = 0, sz = 0;
    for (DWORD v = 0; v < numVertices; ++v) {
        const D3DXVECTOR3 p = ReadVector(bytes + std::size_t{v} * layout.size);
        sx += p.x;
        sy += p.y;
        sz += p.z;
    }
    *center = D3DXVECTOR3(0, 0, 0);
    *radius = 0.0f;
    // Zero vertices give centre 0 and radius 0 with success.
    if (numVertices == 0) return D3D_OK;
    const D3DXVECTOR3 c(static_cast<float>(sx / numVertices), static_cast<float>(sy / numVertices),
                        static_cast<float>(sz / numVertices));
    float largest = 0.0f;
    for (DWORD v = 0; v < numVertices; ++v) {
        const D3DXVECTOR3 d = ReadVector(bytes + std::size_t{v} * layout.size) - c;
        // Distances are compared squared, so only one square root is taken, at the end.
        largest = std::max(largest, D3DXVec3LengthSq(&d));
    }
    *center = c;
    *radius = std::sqrt(largest);
    return D3D_OK;
}

// The first position seeds both corners and the rest widen them per axis; zero vertices give a
// zero box with success.
HRESULT WINAPI D3DXComputeBoundingBox(const void* pointsFVF, DWORD numVertices, DWORD fvf, D3DXVECTOR3* min,
                                      D3DXVECTOR3* max) {
    const FvfLayout layout = DescribeFvf(fvf);
    if (!min || !max || !layout.valid || (numVertices > 0 && !pointsFVF)) return D3DERR_INVALIDCALL;
    const auto* bytes = static_cast<const std::byte*>(pointsFVF);
    *min = *max = D3DXVECTOR3(0, 0, 0);
    for (DWORD v = 0; v < numVertices; ++v) {
        const D3DXVECTOR3 p = ReadVector(bytes + std::size_t{v} * layout.size);
        if (v == 0) {
            *min = *max = p;
            continue;
        }
        min->x = std::min(min->x, p.x);
        min->y = std::min(min->y, p.y);
        min->z = std::min(min->z, p.z);
        max->x = std::max(max->x, p.x);
        max->y = std::max(max->y, p.y);
        max->z = std::max(max->z, p.z);
    }
    return D3D_OK;
}
