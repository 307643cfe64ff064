// Pairing faces across shared edges: hand-checked shapes, and random soups with many faces on one
// edge held against the pairing rule written out plainly (each edge takes the oldest still-unpaired
// copy of itself that runs the other way round in another face).
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "platform/d3dx8/mesh_local.h"
#include "tests/platform/d3dx8/adjacency_rule.h"

namespace {

using d3dx8::AdjacencyFromPointReps;
using d3dx8::kNoNeighbour;

constexpr DWORD N = kNoNeighbour;

std::vector<DWORD> Identity(DWORD n) {
    std::vector<DWORD> reps(n);
    std::iota(reps.begin(), reps.end(), DWORD{0});
    return reps;
}

using adjacency_rule::ByTheRule;

struct Shape {
    const char* name;
    std::vector<DWORD> indices;
    std::vector<DWORD> reps;  // empty: every vertex its own
    std::vector<DWORD> adjacency;
};

TEST(MeshAdjacency, FacesPairAcrossEdgesTheyHoldTheOtherWayRound) {
    const std::vector<Shape> shapes = {
        {"two triangles of a quad", {0, 1, 2, 2, 1, 3}, {}, {N, 1, N, 0, N, N}},
        {"same winding does not pair", {0, 1, 2, 1, 2, 3}, {}, {N, N, N, N, N, N}},
        {"three faces on one edge: the first two pair", {0, 1, 2, 1, 0, 3, 1, 0, 4}, {}, {1, N, N, 0, N, N, N, N, N}},
        {"two each way: oldest with oldest", {0, 1, 2, 0, 1, 3, 1, 0, 4, 1, 0, 5}, {},
         {2, N, N, 3, N, N, 0, N, N, 1, N, N}},
        {"an edge folded back in one face: only its older copy pairs outside", {0, 1, 0, 1, 0, 2}, {}, {1, N, N, 0, N, N}},
        {"a degenerate edge pairs with nothing", {0, 0, 1, 1, 0, 2}, {}, {N, 1, N, 0, N, N}},
        {"edges meet through point reps", {0, 1, 2, 4, 3, 5}, {0, 1, 2, 0, 1, 5}, {1, N, N, 0, N, N}},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        DWORD most = 0;
        for (DWORD i : s.indices) most = std::max(most, i);
        const std::vector<DWORD> reps = s.reps.empty() ? Identity(most + 1) : s.reps;
        EXPECT_EQ(AdjacencyFromPointReps(s.indices, reps), s.adjacency);
        EXPECT_EQ(ByTheRule(s.indices, reps), s.adjacency);
    }
}

TEST(MeshAdjacency, RandomSoupsPairAsTheRuleSays) {
    std::uint32_t seed = 7;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (DWORD vertices : {3u, 5u, 12u, 200u}) {
        SCOPED_TRACE(vertices);
        for (int round = 0; round < 20; ++round) {
            std::vector<DWORD> indices;
            for (int i = 0; i < 3 * 150; ++i) indices.push_back(next(vertices));
            std::vector<DWORD> reps(vertices);
            for (DWORD v = 0; v < vertices; ++v) reps[v] = next(3) == 0 ? next(v + 1) : v;
            for (DWORD v = 0; v < vertices; ++v) reps[v] = reps[reps[v]];  // a rep is its own rep
            for (DWORD v = 0; v < vertices; ++v) reps[v] = reps[reps[v]];
            ASSERT_EQ(AdjacencyFromPointReps(indices, reps), ByTheRule(indices, reps));
        }
    }
}

}  // namespace
