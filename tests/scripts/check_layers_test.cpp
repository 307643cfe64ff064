// The layer check on a small tree of its own: every include form that reaches a floor above is
// refused, a quoted name is looked for beside the including file first, and the platform may not
// link the globals module while the game's floors may.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/test_support.h"

namespace fs = std::filesystem;
using test_support::ReadFile;
using test_support::WriteFile;

namespace {

struct Outcome {
    int status;
    std::string output;
};

Outcome Sh(const std::string& command) {
    const int raw = std::system(("{ " + command + "; } >check.out 2>&1").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile("check.out")};
}

// A project of one file per floor, the check's script and a git index over them.
class LayerCheck : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories("scripts");
        fs::copy_file(fs::path(VARNELD_SOURCE_DIR) / "scripts/check_layers.sh", "scripts/check_layers.sh");
        for (const char* floor : {"platform/win32", "core", "graphics", "effects", "game", "app"})
            WriteFile(fs::path(floor) / "clean.h", "#pragma once\n#include <cstdio>\n");
        WriteFile("game/field.h", "#pragma once\n");
        WriteFile(".gitignore", "build/\n");
        ASSERT_EQ(Sh("git init -q . && git add -A").status, 0);
    }

    Outcome Check(const std::string& build = "") {
        Sh("git add -A");
        return Sh("bash scripts/check_layers.sh " + build);
    }

    // A build folder as the check reads it: each floor's library of one object, the globals
    // module defining g_keyPad, and a program to ask for the system libraries.
    void Build(const std::string& platformSource) {
        const std::string cxx = VARNELD_CXX;
        const auto compile = [&](const std::string& source, const fs::path& object) {
            if (object.has_parent_path()) fs::create_directories(object.parent_path());
            WriteFile("source.cpp", source);
            ASSERT_EQ(Sh(cxx + " -c source.cpp -o " + object.string()).output, "");
        };
        const auto archive = [&](const std::string& source, const fs::path& library) {
            compile(source, "member.cpp.o");
            fs::create_directories(library.parent_path());
            ASSERT_EQ(Sh("ar rc " + library.string() + " member.cpp.o").status, 0);
            fs::remove("member.cpp.o");
        };
        const std::string keyPad = "struct KEY_PAD { int m_nHeld; };\n";
        compile(keyPad + "KEY_PAD g_keyPad;\n", "build/app/CMakeFiles/varneld_globals.dir/globals.cpp.o");
        compile("int Start() { return 0; }\n", "build/app/CMakeFiles/varneld_main.dir/main.cpp.o");
        archive(platformSource, "build/platform/win32/libplatform_win32.a");
        archive(keyPad + "extern KEY_PAD g_keyPad;\nint HeldButtons() { return g_keyPad.m_nHeld; }\n",
                "build/core/libvarneld_core.a");
        for (const char* floor : {"graphics", "effects", "game", "app"})
            archive("int " + std::string(floor) + "_f() { return 0; }\n",
                    fs::path("build") / floor / ("libvarneld_" + std::string(floor) + ".a"));
        fs::create_directories("build/dist");
        WriteFile("main.cpp", "int main() { return 0; }\n");
        ASSERT_EQ(Sh(cxx + " main.cpp -o build/dist/varneld").output, "");
    }

    test_support::ScopedTempDir dir_;
};

TEST_F(LayerCheck, PassesATreeWhoseFloorsIncludeOnlyDownwards) {
    const Outcome run = Check();
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST_F(LayerCheck, RefusesAnIncludeOfAFloorAboveInEveryForm) {
    for (const char* form : {"#include \"game/field.h\"", "#include <game/field.h>", "#include \"../game/field.h\"",
                             "#include \"core/../game/field.h\"", "#  include \"game/field.h\"",
                             " #\tinclude\"game/field.h\"", "#include <core/../game/./field.h>"}) {
        SCOPED_TRACE(form);
        WriteFile("core/planted.h", std::string(form) + "\n");
        const Outcome run = Check();
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("core/planted.h:1: core includes game, a floor above it"), std::string::npos)
            << run.output;
    }
}

TEST_F(LayerCheck, ResolvesAQuotedNameBesideTheIncludingFileFirst) {
    // core/game/field.h stands beside core/planted.h, so the compiler takes it and not game/field.h.
    WriteFile("core/game/field.h", "#pragma once\n");
    WriteFile("core/planted.h", "#include \"game/field.h\"\n");
    Outcome run = Check();
    EXPECT_EQ(run.status, 0) << run.output;
    // Angle brackets look only from the root, and a name found nowhere is a system header.
    WriteFile("core/planted.h", "#include <game/field.h>\n#include \"effects.h\"\n");
    run = Check();
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("core/planted.h:1:"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("core/planted.h:2:"), std::string::npos) << run.output;
}

TEST_F(LayerCheck, LetsTheGameFloorsLinkTheGlobalsModuleButNotThePlatform) {
    Build("int Strings() { return 0; }\n");
    Outcome run = Check("build");
    EXPECT_EQ(run.status, 0) << run.output;

    Build("struct KEY_PAD { int m_nHeld; };\nextern KEY_PAD g_keyPad;\n"
          "int PlantedRead() { return g_keyPad.m_nHeld; }\n");
    run = Check("build");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("platform links g_keyPad from the globals module"), std::string::npos)
        << run.output;
}

}  // namespace
