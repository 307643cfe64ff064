/*
 * Tests of SKIN_MODEL: text .x files written into the fixture directory are loaded into a frame
 * tree with mesh containers and a separate list of animation frames, SetModelTime applies their
 * keys to the target frames' matrices, and DrawModel, or ComputeCombinedMatrices followed by
 * DrawFrames, draws and captures world matrices into a MODEL_OBJECT. Failures are checked through
 * the lines written to Log(). Key search and key application are also tested without a device,
 * through FindKeySpan and ApplyAnimationKeys on frames filled by hand. Each fixture test deletes
 * the selected element in TearDown.
 */
#include "graphics/skin_model.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/graphics/graphics_fixture.h"

namespace graphics_test {
namespace {

// The standard .x header: text format with 32-bit floats.
const char* kHeader = "xof 0303txt 0032\n";

// A pure translation in row-vector layout, with the offset in the last row.
std::string Matrix(float x, float y, float z) {
    return "FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, " + std::to_string(x) + "," + std::to_string(y) + "," +
           std::to_string(z) + ",1;; }\n";
}

// One triangle, away from the origin unless told otherwise.
std::string Triangle(const char* name, float at = 1.0f) {
    const std::string a = std::to_string(at);
    // Three vertices in the plane x = at, and one face using indices 0, 1, 2.
    return std::string("Mesh ") + name + " {\n 3;\n " + a + ";0;0;, " + a + ";1;0;, " + a + ";0;1;;\n 1;\n 3;0,1,2;;\n}\n";
}

// Key type 0 is rotation; the caller supplies the count and the keys.
std::string RotationKeys(const std::string& keys) { return "AnimationKey { 0; " + keys + " }\n"; }

class SkinModelTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
    }
    void TearDown() override {
        model_.DeleteSelectedElement();
        GraphicsTest::TearDown();
    }
    // Writes the header plus the text under name in the fixture directory and loads it by that
    // relative name.
    void Load(const std::string& text, const char* name = "m.x") {
        test_support::WriteFile(dir_->path() / name, kHeader + text);
        model_.LoadModel(name);
    }
    // Null when nothing is loaded, so tests can check that a frame is absent after a failed or
    // replaced load.
    FRAME* Find(const char* name) { return model_.m_pdeHead ? model_.m_pdeHead->FindFrame(name) : nullptr; }
    static std::vector<std::string> ChildNames(FRAME* frame) {
        std::vector<std::string> names;
        for (FRAME* c = frame->m_pframeFirstChild; c; c = c->m_pframeSibling) names.push_back(c->m_pszName ? c->m_pszName : "");
        return names;
    }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        // Searching again from one past each hit counts overlapping matches too.
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    SKIN_MODEL model_;
};

TEST_F(SkinModelTest, ChildrenStandFirstThenLastThenBackwards) {
    Load("Frame Root { Frame A {} Frame B {} Frame C {} Frame D {} }\n");
    ASSERT_NE(model_.m_pdeHead, nullptr);
    FRAME* root = Find("Root");
    ASSERT_NE(root, nullptr);
    // The first child keeps its place and each later one is inserted right after it, so B, C and D
    // come out reversed.
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"A", "D", "C", "B"}));
    EXPECT_EQ(model_.m_pdeSelected, model_.m_pdeHead);
    EXPECT_EQ(model_.m_pframeSelected, model_.m_pdeHead->m_pframeRoot);
    // With no animation the longest time is still 200.
    EXPECT_FLOAT_EQ(model_.m_pdeHead->m_fMaxTime, 200.0f);
    EXPECT_EQ(Count(Log(), "Load      -> m.x"), 1);
}

TEST_F(SkinModelTest, MeshesOfAFrameStandInReverseFileOrder) {
    Load("Frame F { " + Matrix(0, 2, 0) + Triangle("first") + Triangle("second") + "}\n");
    FRAME* f = Find("F");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->m_pmcMesh, nullptr);
    EXPECT_STREQ(f->m_pmcMesh->m_pszName, "second");
    ASSERT_NE(f->m_pmcMesh->m_pNext, nullptr);
    EXPECT_STREQ(f->m_pmcMesh->m_pNext->m_pszName, "first");
    // The frame's file matrix becomes both its working matrix and its original matrix.
    EXPECT_FLOAT_EQ(f->m_matRot._42, 2.0f);
    EXPECT_FLOAT_EQ(f->m_matOrig._42, 2.0f);
    // Vertices (1,0,0), (1,1,0), (1,0,1) twice, moved up by 2.
    EXPECT_NEAR(model_.m_pdeHead->m_vCenter.x, 1.0f, 1e-5f);
    EXPECT_NEAR(model_.m_pdeHead->m_vCenter.y, 2.0f + 1.0f / 3, 1e-5f);
}

TEST_F(SkinModelTest, VerticesAtTheOriginAreLeftOutOfTheBoundingSphere) {
    Load("Frame F { " + Triangle("zero", 0.0f) + "}\n");
    ASSERT_NE(model_.m_pdeHead, nullptr);
    // Two of the three vertices lie off the origin: (0,1,0) and (0,0,1).
    EXPECT_NEAR(model_.m_pdeHead->m_vCenter.y, 0.5f, 1e-5f);
    // The centre is the mean of the vertices off the origin, (0, 0.5, 0.5), and the radius is the
    // distance to (0,1,0), the square root of 0.5.
    EXPECT_NEAR(model_.m_pdeHead->m_fRadius, std::sqrt(0.5f), 1e-5f);
    model_.DeleteSelectedElement();
    // With every vertex at the origin nothing counts, and the centre and radius stay zero.
    Load("Frame F { Mesh { 3; 0;0;0;, 0;0;0;, 0;0;0;; 1; 3;0,1,2;; } }\n");
    ASSERT_NE(model_.m_pdeHead, nullptr);
    EXPECT_FLOAT_EQ(model_.m_pdeHead->m_fRadius, 0.0f);
    EXPECT_FLOAT_EQ(model_.m_pdeHead->m_vCenter.x, 0.0f);
}

TEST_F(SkinModelTest, RotationKeysAreHeldAsXyzw) {
    // The file lists w first: the four values 0.1 to 0.4 land in w, x, y and z.
    Load("Frame F {}\nAnimationSet S { Animation { {F} " + RotationKeys("1; 0;4;0.1,0.2,0.3,0.4;;;") + "} }\n");
    ASSERT_NE(model_.m_pdeHead, nullptr);
    FRAME* anim = model_.m_pdeHead->m_pframeAnimHead;
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->m_pframeToAnimate, Find("F"));
    ASSERT_EQ(anim->m_dwRotateKeys, 1u);
    EXPECT_FLOAT_EQ(anim->m_pRotateKeys[0].w, 0.1f);
    EXPECT_FLOAT_EQ(anim->m_pRotateKeys[0].x, 0.2f);
    EXPECT_FLOAT_EQ(anim->m_pRotateKeys[0].y, 0.3f);
    EXPECT_FLOAT_EQ(anim->m_pRotateKeys[0].z, 0.4f);
}

TEST_F(SkinModelTest, ASecondBlockOfOneKindEndsTheAnimationAndTheFileStillLoads) {
    // A second rotation block after the first is refused; reading stops there, so the first
    // block's single key is kept and the position block is dropped.
    Load("Frame F {}\nAnimationSet S { Animation { {F} " + RotationKeys("1; 0;4;1,0,0,0;;;") +
         RotationKeys("2; 0;4;1,0,0,0;;, 5;4;1,0,0,0;;;") + "AnimationKey { 2; 1; 0;3;1,2,3;;; } } }\n");
    ASSERT_NE(model_.m_pdeHead, nullptr);
    FRAME* anim = model_.m_pdeHead->m_pframeAnimHead;
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->m_dwRotateKeys, 1u);
    // The position block after the refused one is never read.
    EXPECT_EQ(anim->m_pPositionKeys, nullptr);
}

TEST_F(SkinModelTest, AnAnimationOfAnUnknownFrameHasNoTargetAndIsSkipped) {
    // The target name matches no frame, so the animation has no target and its keys are dropped;
    // SetModelTime then leaves F at its file translation of 3.
    Load("Frame F { " + Matrix(0, 3, 0) + "}\nAnimationSet S { Animation { {Nowhere} " +
         RotationKeys("1; 0;4;1,0,0,0;;;") + "} }\n");
    ASSERT_NE(model_.m_pdeHead, nullptr);
    FRAME* anim = model_.m_pdeHead->m_pframeAnimHead;
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->m_pframeToAnimate, nullptr);
    EXPECT_EQ(anim->m_pRotateKeys, nullptr);
    model_.SetModelTime(5.0f);
    EXPECT_FLOAT_EQ(Find("F")->m_matRot._42, 3.0f);
}

TEST_F(SkinModelTest, ShortPathsAndDamagedFilesFailWithTheirLines) {
    // A one-character path is refused before opening, and the length check logs it.
    model_.LoadModel("a");
    EXPECT_EQ(model_.m_pdeHead, nullptr);
    // The tree is cut off mid-frame, so enumeration of the file fails.
    test_support::WriteFile(dir_->path() / "cut.x", std::string(kHeader) + "Frame F { Frame G {");
    model_.LoadModel("cut.x");
    EXPECT_EQ(model_.m_pdeHead, nullptr);
    EXPECT_EQ(model_.m_pdeSelected, nullptr);
    const std::string log = Log();
    EXPECT_EQ(Count(log, "strlen(pszFile) -> a"), 1);
    EXPECT_EQ(Count(log, "OpenError -> a"), 1);
    EXPECT_EQ(Count(log, "CreateEnumObject -> cut.x"), 1);
    EXPECT_EQ(Count(log, "OpenError -> cut.x"), 1);
}

// A file that reads but holds a damaged mesh names the file and the mesh beside the model's line.
TEST_F(SkinModelTest, ADamagedMeshIsToldBesideTheModelFilesLine) {
    // Face 0 names vertex 7 of a three-vertex mesh, so the load fails and one log line gives the
    // file, the object and the mesh.
    Load("Frame F {\n Mesh Body {\n 3;\n 0;0;0;, 1;0;0;, 0;1;0;;\n 1;\n 3;0,1,7;;\n }\n}\n", "bad.x");
    EXPECT_EQ(model_.m_pdeHead, nullptr);
    const std::string log = Log();
    EXPECT_EQ(Count(log, "OpenError -> bad.x: mesh data object Body: Mesh Body: face 0 uses vertex 7 of 3\n"), 1)
        << log;
}

TEST_F(SkinModelTest, ALoadReplacesTheSelectedElement) {
    Load("Frame A {}\n", "a.x");
    Load("Frame B {}\n", "b.x");
    ASSERT_NE(model_.m_pdeHead, nullptr);
    // The first model is deleted, not kept beside the second, and the element takes the file's
    // name.
    EXPECT_EQ(model_.m_pdeHead->m_pdeNext, nullptr);
    EXPECT_NE(Find("B"), nullptr);
    EXPECT_EQ(Find("A"), nullptr);
    EXPECT_STREQ(model_.m_pdeHead->m_pszName, "b.x");
}

TEST_F(SkinModelTest, AKeyBlockShorterThanItsKindEndsTheAnimation) {
    // Rotation keys of three values each: 20-byte records where 24 are read.
    Load("Frame F {}\nAnimationSet S { Animation { {F} " + RotationKeys("2; 0;3;1,0,0;;, 10;3;1,0,0;;;") +
         "AnimationKey { 2; 1; 0;3;1,2,3;;; } } }\n");
    ASSERT_NE(model_.m_pdeHead, nullptr);
    FRAME* anim = model_.m_pdeHead->m_pframeAnimHead;
    ASSERT_NE(anim, nullptr);
    // Rotation needs four values, so a block of three-value keys ends the whole animation: no
    // rotation keys are kept and the position block after it is never read.
    EXPECT_EQ(anim->m_pRotateKeys, nullptr);
    EXPECT_EQ(anim->m_dwRotateKeys, 0u);
    EXPECT_EQ(anim->m_pPositionKeys, nullptr);
}

TEST_F(SkinModelTest, ALongPathIsCutToTheNameBuffer) {
    const std::string path(400, 'p');
    // A 400-character path fails to load, but it is copied cut to the name buffer, leaving room
    // for the terminator.
    model_.LoadModel(path.c_str());
    EXPECT_EQ(model_.m_pdeHead, nullptr);
    EXPECT_EQ(std::strlen(model_.m_szFileName), sizeof model_.m_szFileName - 1);
}

TEST_F(SkinModelTest, DeleteAllEmptiesTheModelAndHardwareProcessingIsRefused) {
    Load("Frame A {}\n");
    ASSERT_NE(model_.m_pdeHead, nullptr);
    model_.DeleteAll();
    EXPECT_EQ(model_.m_pdeHead, nullptr);
    EXPECT_EQ(model_.m_pdeSelected, nullptr);
    // The hardware vertex-processing flag 0x40 is refused; the software flag 0x20 is accepted and
    // sets method 2.
    EXPECT_EQ(model_.CheckDeviceBehavior(0x40), E_FAIL);
    EXPECT_EQ(model_.CheckDeviceBehavior(0x20), 0);
    EXPECT_EQ(model_.m_nMethod, 2);
}

struct SpanCase {
    std::vector<DWORD> times;
    float t;
    DWORD lo, hi;
    float f;
};

TEST(KeySpanTest, SearchWrapsWithTheLastKeysTime) {
    // Time wraps modulo the last key's time, then lo and hi bracket it and f is the fraction
    // between them: {0,10,20} at 45 wraps to 5, between keys 0 and 1 at 0.5. A last time of 0
    // cannot wrap, so the first key holds, and a time before the first key also holds it with f of
    // 0.
    const SpanCase cases[] = {
        {{0, 10}, 15.0f, 0, 1, 0.5f},       // tm = 5
        {{0, 10, 20}, 16.0f, 1, 2, 0.6f},
        {{0, 10, 20}, 14.0f, 1, 2, 0.4f},
        {{0, 10, 20}, 45.0f, 0, 1, 0.5f},   // loops twice
        {{0}, 7.0f, 0, 0, 0.0f},            // one key at 0 holds
        {{0, 0}, 3.0f, 0, 0, 0.0f},
        {{5, 10}, 2.0f, 0, 0, 0.0f},        // before the first key
        {{0, 10}, 10.0f, 0, 1, 0.0f},       // the end is the start again
    };
    for (const SpanCase& c : cases) {
        // The second argument is the byte stride between times, here a bare DWORD array.
        const KEY_SPAN s = FindKeySpan(c.times.data(), sizeof(DWORD), static_cast<DWORD>(c.times.size()), c.t);
        EXPECT_EQ(s.lo, c.lo) << c.t;
        EXPECT_EQ(s.hi, c.hi) << c.t;
        EXPECT_NEAR(s.f, c.f, 1e-5f) << c.t;
    }
}

// An animation frame with its own target, filled by hand.
struct AnimFixture {
    FRAME target;
    FRAME anim;
    // The target starts translated to (1,2,3) in both matrices, so any change made by the keys
    // shows against it.
    AnimFixture() {
        anim.m_bAnimationFrame = true;
        anim.m_pframeToAnimate = &target;
        D3DXMatrixTranslation(&target.m_matOrig, 1.0f, 2.0f, 3.0f);
        target.m_matRot = target.m_matOrig;
    }
};

TEST(AnimationKeysTest, RotationKeysSlerpAndKeepTheFilesTranslation) {
    AnimFixture a;
    a.anim.m_dwRotateKeys = 2;
    a.anim.m_pRotateKeys = new ROTATION_KEY[2];
    const float s = std::sqrt(0.5f);
    // Key 0 is the identity, and key 1 is a quarter turn about z.
    a.anim.m_pRotateKeys[0] = {0, 0.0f, 0.0f, 0.0f, 1.0f};
    a.anim.m_pRotateKeys[1] = {10, 0.0f, 0.0f, s, s};  // 90 degrees about z, as the file turns
    a.anim.ApplyAnimationKeys(15.0f);                   // tm = 5: 45 degrees
    const D3DXMATRIX& m = a.target.m_matRot;
    EXPECT_NEAR(m._11, std::cos(0.25f * 3.14159265f), 1e-4f);
    // The z is negated: the device turns the other way.
    EXPECT_NEAR(m._12, -std::sin(0.25f * 3.14159265f), 1e-4f);
    // The translation comes from the target's original matrix, not from the keys.
    EXPECT_FLOAT_EQ(m._41, 1.0f);
    EXPECT_FLOAT_EQ(m._42, 2.0f);
    EXPECT_FLOAT_EQ(m._43, 3.0f);
}

TEST(AnimationKeysTest, MatrixKeysTakeTheNearerKeyAndOthersAreIgnored) {
    AnimFixture a;
    a.anim.m_dwMatrixKeys = 3;
    a.anim.m_pMatrixKeys = new MATRIX_KEY[3];
    for (DWORD i = 0; i < 3; ++i) {
        a.anim.m_pMatrixKeys[i].dwTime = i * 10;
        D3DXMatrixTranslation(&a.anim.m_pMatrixKeys[i].mat, static_cast<float>(i), 0.0f, 0.0f);
    }
    a.anim.m_dwPositionKeys = 1;
    a.anim.m_pPositionKeys = new POSITION_KEY[1];
    a.anim.m_pPositionKeys[0] = {0, D3DXVECTOR3(9.0f, 9.0f, 9.0f)};
    // 16 lies 0.6 of the way from key 1 to key 2, so the nearer key 2 gives x of 2, and 14 gives
    // key 1; the position key at 9 is ignored while matrix keys exist.
    a.anim.ApplyAnimationKeys(16.0f);
    EXPECT_FLOAT_EQ(a.target.m_matRot._41, 2.0f);
    a.anim.ApplyAnimationKeys(14.0f);
    EXPECT_FLOAT_EQ(a.target.m_matRot._41, 1.0f);
}

TEST(AnimationKeysTest, EachKindLoopsWithItsOwnPeriod) {
    AnimFixture a;
    a.anim.m_dwPositionKeys = 2;
    a.anim.m_pPositionKeys = new POSITION_KEY[2];
    a.anim.m_pPositionKeys[0] = {0, D3DXVECTOR3(0.0f, 0.0f, 0.0f)};
    a.anim.m_pPositionKeys[1] = {4, D3DXVECTOR3(8.0f, 0.0f, 0.0f)};
    a.anim.m_dwScaleKeys = 5;
    a.anim.m_pScaleKeys = new SCALE_KEY[5];
    for (DWORD i = 0; i < 5; ++i) {
        const float v = static_cast<float>(i + 1);
        a.anim.m_pScaleKeys[i] = {i * 10, D3DXVECTOR3(v, v, v)};
    }
    a.anim.ApplyAnimationKeys(6.0f);  // position tm = 2, scale tm = 6
    // Position keys loop every 4, so time 6 is 2, halfway from 0 to 8, giving 4; scale keys loop
    // every 40, so 6 lies 0.6 of the way from scale 1 to scale 2, giving 1.6, and the scale does
    // not multiply the translation.
    EXPECT_NEAR(a.target.m_matRot._11, 1.6f, 1e-5f);
    EXPECT_NEAR(a.target.m_matRot._41, 4.0f, 1e-5f);
}

TEST(AnimationKeysTest, AFrameWithoutKeysOrTargetChangesNothing) {
    AnimFixture a;
    // Without keys the target keeps its matrix.
    a.anim.ApplyAnimationKeys(3.0f);
    EXPECT_FLOAT_EQ(a.target.m_matRot._42, 2.0f);
    a.anim.m_pframeToAnimate = nullptr;
    a.anim.m_dwPositionKeys = 1;
    a.anim.m_pPositionKeys = new POSITION_KEY[1];
    a.anim.m_pPositionKeys[0] = {0, D3DXVECTOR3(9.0f, 9.0f, 9.0f)};
    // With keys but no target, nothing is written.
    a.anim.ApplyAnimationKeys(3.0f);
    EXPECT_FLOAT_EQ(a.target.m_matRot._42, 2.0f);
}

TEST_F(SkinModelTest, AHugeTimeIsTakenAsZero) {
    // The position keys move x from 0 at time 0 to 10 at time 10, so time 5 gives 5.
    Load("Frame F {}\nAnimationSet S { Animation { {F} AnimationKey { 2; 2; 0;3;0,0,0;;, 10;3;10,0,0;;; } } }\n");
    ASSERT_NE(model_.m_pdeHead, nullptr);
    model_.SetModelTime(5.0f);
    EXPECT_NEAR(Find("F")->m_matRot._41, 5.0f, 1e-5f);
    // A time of 2e15 is taken as 0, which puts F back at its first key.
    model_.SetModelTime(2e15f);
    EXPECT_FLOAT_EQ(model_.m_pdeHead->m_fCurTime, 0.0f);
    EXPECT_FLOAT_EQ(Find("F")->m_matRot._41, 0.0f);
}

TEST_F(SkinModelTest, EachMeshFrameCapturesItsWorldMatrixOnceInDrawOrder) {
    // Child order A, C, B; A holds two meshes and adds one capture.
    Load("Frame Root { Frame A { " + Matrix(1, 0, 0) + Triangle("a1") + Triangle("a2") + "} Frame B { " +
         Matrix(2, 0, 0) + Triangle("b") + "} Frame C { " + Matrix(3, 0, 0) + Triangle("c") + "} }\n");
    ASSERT_NE(model_.m_pdeHead, nullptr);
    MODEL_OBJECT body;
    body.m_vPos = VECTOR(0.0f, 10.0f, 0.0f);
    body.m_nCaptured = 0;
    SKIN_MODEL* model = &model_;
    // DrawModel resets the count at its end, so count through the frames directly.
    MATRIX world = body.GetWorldMatrix();
    // The combined matrices must be computed before DrawFrames, which captures one world matrix
    // for each mesh frame it draws.
    model->ComputeCombinedMatrices(model_.m_pdeHead->m_pframeRoot, &world);
    ASSERT_EQ(model->DrawFrames(model_.m_pdeHead->m_pframeRoot, &body), 0);
    // Captures follow the draw order A, C, B, and A's two meshes make only one capture; the first
    // capture holds the body's y of 10.
    ASSERT_EQ(body.m_nCaptured, 3);
    EXPECT_FLOAT_EQ(body.m_matCaptured[0]._41, 1.0f);
    EXPECT_FLOAT_EQ(body.m_matCaptured[1]._41, 3.0f);
    EXPECT_FLOAT_EQ(body.m_matCaptured[2]._41, 2.0f);
    EXPECT_FLOAT_EQ(body.m_matCaptured[0]._42, 10.0f);
    EXPECT_EQ(model_.DrawModel(&body), 0);
    EXPECT_EQ(body.m_nCaptured, 0);
}

TEST_F(SkinModelTest, CapturesStopAtThirtyTwo) {
    std::string text = "Frame Root {\n";
    for (int i = 0; i < 40; ++i) text += "Frame F" + std::to_string(i) + " { " + Triangle("t") + "}\n";
    Load(text + "}\n");
    ASSERT_NE(model_.m_pdeHead, nullptr);
    MODEL_OBJECT body;
    body.m_nCaptured = 0;
    MATRIX world;
    // Forty mesh frames stop at the capture limit.
    model_.ComputeCombinedMatrices(model_.m_pdeHead->m_pframeRoot, &world);
    ASSERT_EQ(model_.DrawFrames(model_.m_pdeHead->m_pframeRoot, &body), 0);
    EXPECT_EQ(body.m_nCaptured, MODEL_OBJECT_CAPTURES);
}

TEST_F(SkinModelTest, TheBodyChoosesTheDrawPath) {
    Load("Frame F { " + Triangle("t") + "}\n");
    ASSERT_NE(model_.m_pdeHead, nullptr);
    MESH_CONTAINER* c = Find("F")->m_pmcMesh;
    ASSERT_NE(c, nullptr);
    ASSERT_GE(c->m_dwGroups, 1u);
    // The smallest float above 1 separates alpha 1 from the values above it.
    const float justAbove = std::nextafter(1.0f, 2.0f);
    struct Case {
        float alpha;
        bool env;
        float diffuseAlpha;  // what the path leaves in the material
        DWORD blend;
    } cases[] = {
        {1.0f, true, 1.0f, FALSE},
        {justAbove, false, 0.25f, TRUE},  // shader path: material untouched, the stages reset
        {justAbove, true, justAbove, FALSE},
        {0.5f, true, 0.5f, TRUE},
    };
    // Alpha 1 with the environment map sets the material alpha to 1 with no blending; above 1
    // without it takes the shader path; above 1 with it writes that alpha into the material
    // unblended; 0.5 writes 0.5 and turns blending on.
    for (const Case& k : cases) {
        // The material alpha and blending are reset for each case, so each shows only what its
        // path wrote.
        c->m_pMaterials[0].Diffuse.a = 0.25f;
        GetGraphicsDevice()->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        MODEL_OBJECT body;
        body.m_fAlpha = k.alpha;
        body.m_bEnvMap = k.env;
        body.m_nShader = 0;
        EXPECT_EQ(model_.DrawModel(&body), 0);
        EXPECT_FLOAT_EQ(c->m_pMaterials[0].Diffuse.a, k.diffuseAlpha) << k.alpha << " " << k.env;
        EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), k.blend) << k.alpha << " " << k.env;
    }
}

TEST_F(SkinModelTest, DrawingWithoutAModelLogsAndDrawsNothing) {
    MODEL_OBJECT body;
    EXPECT_EQ(model_.DrawModel(&body), 0);
    // Without a loaded model DrawModel still returns 0 and writes one log line naming m_pdeHead.
    EXPECT_EQ(Count(Log(), "m_pdeHead がNULL"), 1);
}

TEST_F(SkinModelTest, TheMovingFrameIsDrawnWhereItsKeysPutIt) {
    const std::string quad =
        "Mesh quad { 4; -0.25;-0.25;0.5;, 0.25;-0.25;0.5;, 0.25;0.25;0.5;, -0.25;0.25;0.5;;\n"
        " 2; 3;0,1,2;, 3;0,2,3;;\n"
        " MeshMaterialList { 1; 2; 0, 0;; Material { 1;1;1;1;; 1.0; 0;0;0;; 0;0;0;; } } }\n";
    // The quad at z = 0.5 spans 0.25 each way; with identity view and projection, an x of -0.5
    // maps to pixel column 160 of 640 and +0.5 to column 480. The position keys move Arm from -0.5
    // at time 0 to +0.5 at time 10.
    Load("Frame Root { Frame Arm { " + Matrix(-0.5f, 0, 0) + quad + "} }\n" +
         "AnimationSet S { Animation { {Arm} AnimationKey { 2; 3; 0;3;-0.5,0,0;;, 10;3;0.5,0,0;;, "
         "20;3;-0.5,0,0;;; } } }\n");
    ASSERT_NE(model_.m_pdeHead, nullptr);
    IDirect3DDevice8* device = GetGraphicsDevice();
    const D3DXMATRIX identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &identity);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    auto pixel = graphics_test::BackBufferPixel565;
    MODEL_OBJECT body;
    body.m_fScale = 1.0f;
    body.m_fAlpha = 1.0f;
    body.m_bEnvMap = false;
    body.m_nShader = 0;
    unsigned left[2], right[2];
    const float times[2] = {0.0f, 10.0f};
    for (int i = 0; i < 2; ++i) {
        // Cleared to black, so a non-zero pixel means the white quad covered it.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        model_.SetModelTime(times[i]);
        EXPECT_EQ(model_.DrawModel(&body), 0);
        left[i] = pixel(160, 240);
        right[i] = pixel(480, 240);
    }
    EXPECT_NE(left[0], 0u);
    EXPECT_EQ(right[0], 0u);
    EXPECT_EQ(left[1], 0u);
    EXPECT_NE(right[1], 0u);
}

TEST_F(SkinModelTest, ShippedCharacterModelsLoad) {
    const std::filesystem::path game(VARNELD_GAME_DIR);
    if (!std::filesystem::exists(game / "chara.txt")) GTEST_SKIP() << "no data set in " << game;
    std::ifstream in(game / "chara.txt");
    std::vector<std::string> models;
    std::vector<int> tips;
    for (std::string line; std::getline(in, line);) {
        // Each model line gives the file name up to the first comma, and each tip line gives the
        // captured-frame index of the weapon tip; the two lists pair by position.
        if (line.rfind("model:", 0) == 0) models.push_back(line.substr(6, line.find(',') - 6));
        if (line.rfind("bone B (tip):", 0) == 0) tips.push_back(std::stoi(line.substr(13)));
    }
    ASSERT_EQ(tips.size(), models.size());
    ASSERT_FALSE(models.empty());
    // The model files open by relative path from the data directory.
    std::filesystem::current_path(game);
    for (size_t i = 0; i < models.size(); ++i) {
        const std::string& name = models[i];
        model_.LoadModel(name.c_str());
        ASSERT_NE(model_.m_pdeHead, nullptr) << name;
        EXPECT_GT(model_.m_pdeHead->m_fRadius, 0.0f) << name;
        int animated = 0;
        // Every animation frame must have found its target frame.
        for (FRAME* f = model_.m_pdeHead->m_pframeAnimHead; f; f = f->m_pframeAnimNext, ++animated)
            EXPECT_NE(f->m_pframeToAnimate, nullptr) << name;
        EXPECT_GT(animated, 0) << name;
        model_.SetModelTime(12.0f);
        MODEL_OBJECT body;
        EXPECT_EQ(model_.DrawModel(&body), 0);
        // The weapon tip is one of the captured mesh frames.
        body.m_nCaptured = 0;
        ASSERT_EQ(model_.DrawFrames(model_.m_pdeHead->m_pframeRoot, &body), 0);
        // The tip's index must lie within the captured frames.
        EXPECT_GT(body.m_nCaptured, tips[i]) << name;
    }
    model_.DeleteSelectedElement();
    std::filesystem::current_path(dir_->path());
    // No model wrote an open error to the log.
    EXPECT_EQ(Log().find("OpenError"), std::string::npos);
}

}  // namespace
}  // namespace graphics_test
