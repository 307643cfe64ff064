// The face-pairing rule written out plainly, for tests to hold adjacency against: each edge pairs
// with the oldest still-unpaired copy of itself that runs the other way round in another face;
// edges folded to one point, and copies left over, pair with nothing.
#pragma once

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "platform/win32/types.h"

namespace adjacency_rule {

inline std::vector<DWORD> ByTheRule(const std::vector<DWORD>& indices, const std::vector<DWORD>& reps) {
    const std::size_t faces = indices.size() / 3;
    std::vector<DWORD> adjacency(3 * faces, 0xFFFFFFFFu);
    std::map<std::pair<DWORD, DWORD>, std::vector<DWORD>> open;
    for (std::size_t f = 0; f < faces; ++f)
        for (int k = 0; k < 3; ++k) {
            const DWORD a = reps[indices[3 * f + k]], b = reps[indices[3 * f + (k + 1) % 3]];
            if (a == b) continue;
            std::vector<DWORD>& other = open[{b, a}];
            bool paired = false;
            for (auto it = other.begin(); it != other.end(); ++it) {
                if (*it / 3 == f) continue;
                adjacency[3 * f + k] = *it / 3;
                adjacency[*it] = static_cast<DWORD>(f);
                other.erase(it);
                paired = true;
                break;
            }
            if (!paired) open[{a, b}].push_back(static_cast<DWORD>(3 * f + k));
        }
    return adjacency;
}

}  // namespace adjacency_rule
