// Hand-built collision meshes, raw ".dec" bytes, a scratch folder with the log open and the cells
// the shipped stage scripts name.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "game/cell.h"
#include "tests/test_support.h"

namespace cell_test {

// Fills the mesh with owned arrays holding these corners (cell units) and index triples.
inline void Fill(COLLISION_MESH& mesh, const std::vector<VECTOR>& corners, const std::vector<WORD>& indices,
                 VECTOR offset = VECTOR(0.0f, 0.0f, 0.0f)) {
    mesh.Release();
    const size_t triangles = indices.size() / 3;
    mesh.m_nVertices = DWORD(corners.size());
    mesh.m_nTriangles = DWORD(triangles);
    mesh.m_pVertices = static_cast<MESH_VERTEX*>(std::calloc(corners.size() + 1, sizeof(MESH_VERTEX)));
    mesh.m_pIndices = static_cast<WORD*>(std::calloc(indices.size() + 1, sizeof(WORD)));
    mesh.m_pFlags = static_cast<int*>(std::calloc(triangles + 1, sizeof(int)));
    mesh.m_pHits = static_cast<unsigned char*>(std::calloc(triangles + 1, 1));
    mesh.m_bOwnsArrays = true;
    for (size_t i = 0; i < corners.size(); ++i) {
        mesh.m_pVertices[i].x = corners[i].x;
        mesh.m_pVertices[i].y = corners[i].y;
        mesh.m_pVertices[i].z = corners[i].z;
    }
    if (!indices.empty()) std::memcpy(mesh.m_pIndices, indices.data(), indices.size() * sizeof(WORD));
    mesh.m_vOffset = offset;
    // As a load does, so sweeps go through the grid.
    mesh.BuildGrid();
}

// One triangle, corners in cell units.
inline void FillTriangle(COLLISION_MESH& mesh, VECTOR a, VECTOR b, VECTOR c, VECTOR offset = VECTOR()) {
    Fill(mesh, {a, b, c}, {0, 1, 2}, offset);
}

inline void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
}
inline void PutFloat(std::string& out, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(out, v);
}

// A ".dec" image: counts as given, then whatever blocks the caller adds.
inline std::string DecHeader(std::int32_t triangles, std::int32_t vertices, VECTOR offset) {
    std::string out;
    Put32(out, std::uint32_t(triangles));
    Put32(out, std::uint32_t(vertices));
    PutFloat(out, offset.x);
    PutFloat(out, offset.y);
    PutFloat(out, offset.z);
    Put32(out, 0);
    return out;
}

// A whole, well-formed file of one triangle over three vertices.
inline std::string OneTriangleDec() {
    std::string out = DecHeader(1, 3, VECTOR(1.0f, 2.0f, 3.0f));
    const float positions[3][3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    for (const auto& p : positions)
        for (float f : {p[0], p[1], p[2], 0.0f, 1.0f, 0.0f, 0.5f, 0.5f}) PutFloat(out, f);
    for (std::uint16_t i : {0, 1, 2}) {
        out.push_back(char(i));
        out.push_back(char(i >> 8));
    }
    Put32(out, 0);
    return out;
}

struct ScriptCell {
    std::string script;
    int slot, x, y, z;
    std::string base;
};

// Every AddCell and AddCellDecCreate statement of the shipped stage scripts.
inline std::vector<ScriptCell> ScriptCells() {
    std::vector<ScriptCell> cells;
    const std::filesystem::path folder = std::filesystem::path(VARNELD_GAME_DIR) / "stage";
    std::vector<std::filesystem::path> scripts;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".txt") scripts.push_back(entry.path());
    std::sort(scripts.begin(), scripts.end());
    for (const auto& script : scripts) {
        const std::string text = test_support::ReadFile(script);
        for (const char* command : {"AddCell(", "AddCellDecCreate("}) {
            for (size_t at = text.find(command); at != std::string::npos; at = text.find(command, at + 1)) {
                if (at > 0 && std::isalpha(static_cast<unsigned char>(text[at - 1]))) continue;
                ScriptCell c;
                char base[260] = {};
                const std::string args = text.substr(at + std::strlen(command));
                if (std::sscanf(args.c_str(), "%d,%d,%d,%d,%259[^)]", &c.slot, &c.x, &c.y, &c.z, base) != 5) continue;
                c.script = script.filename().string();
                c.base = base;
                cells.push_back(c);
            }
        }
    }
    return cells;
}

// A scratch folder as the current one, with the log open in it.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::make_unique<test_support::ScopedTempDir>();
        LogOpen();
    }
    void TearDown() override {
        LogClose();
        dir_.reset();
    }
    // The log so far; it starts again, in the scratch folder whatever the current one is.
    std::string Log() {
        LogClose();
        std::string text = test_support::ReadFile(dir_->path() / "profile.txt");
        const std::filesystem::path current = std::filesystem::current_path();
        std::filesystem::current_path(dir_->path());
        LogOpen();
        std::filesystem::current_path(current);
        return text;
    }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    void Write(const std::string& name, const std::string& bytes) { test_support::WriteFile(dir_->path() / name, bytes); }

    std::unique_ptr<test_support::ScopedTempDir> dir_;
};

}  // namespace cell_test
