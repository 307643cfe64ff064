// The data generator's own declarations: the picture and mesh records, the file writers and the
// content makers. Everything here runs at build time, never inside the game.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace datagen {

// ---- pictures ----------------------------------------------------------------------------

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;

    Image() = default;
    Image(int w, int h, Rgba fill = {0, 0, 0, 255}) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    Rgba& at(int x, int y) { return pixels[size_t(y) * width + x]; }
    const Rgba& at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// 24-bit BMP, bottom-up rows padded to four bytes. Alpha is dropped.
bool WriteBmp24(const std::filesystem::path& path, const Image& image);
// 8-bit palettised BMP: the colours are reduced to 256 by median cut; pure black keeps its own
// entry and no other colour is mapped onto it, so a loader's black key stays exact.
bool WriteBmp8(const std::filesystem::path& path, const Image& image);
// Uncompressed DDS in A8R8G8B8, one level.
std::vector<uint8_t> EncodeDdsArgb(const Image& image);
bool WriteDds(const std::filesystem::path& path, const Image& image);
// Baseline JPEG through libjpeg.
bool WriteJpeg(const std::filesystem::path& path, const Image& image, int quality);

// ---- sounds ------------------------------------------------------------------------------

// Mono 16-bit PCM WAVE.
std::vector<uint8_t> EncodeWave(const std::vector<int16_t>& samples, int rate);
bool WriteWave(const std::filesystem::path& path, const std::vector<int16_t>& samples, int rate);

// ---- the LZSS container ------------------------------------------------------------------

// The 16-byte header and the stream, coded byte for byte like the game's own compressor.
std::vector<uint8_t> LzssCompress(const std::vector<uint8_t>& input);

// ---- meshes ------------------------------------------------------------------------------

struct Vec3 {
    float x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(Vec3 a, Vec3 b);
Vec3 Cross(Vec3 a, Vec3 b);
Vec3 Normalize(Vec3 a);

// Row-vector 4x4 matrix, as the game uses them: p' = p * M, translation in the fourth row.
struct Mat4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float& operator()(int r, int c) { return m[r * 4 + c]; }
    float operator()(int r, int c) const { return m[r * 4 + c]; }
};
Mat4 operator*(const Mat4& a, const Mat4& b);
Mat4 Translation(Vec3 t);
Mat4 RotationX(float a);
Mat4 RotationY(float a);
Mat4 RotationZ(float a);
Mat4 Scaling(Vec3 s);
// Rotation that turns +y onto the direction d (unit), keeping roll small.
Mat4 AlignY(Vec3 d);
// Inverse of a rigid transform (rotation and translation only).
Mat4 RigidInverse(const Mat4& a);
Vec3 TransformPoint(const Mat4& a, Vec3 p);
Vec3 TransformNormal(const Mat4& a, Vec3 n);

struct Material {
    float r = 1, g = 1, b = 1, a = 1;
    float power = 16;
    float sr = 0.3f, sg = 0.3f, sb = 0.3f;
    float er = 0, eg = 0, eb = 0;
    std::string texture;  // file part only; empty for none
};

struct MeshVertex {
    Vec3 pos;
    Vec3 normal;
    float u = 0, v = 0;
};

// A triangle list whose front faces wind so that (v1 - v0) x (v2 - v0) points outwards, which is
// clockwise seen from the front in the game's left-handed view.
struct Mesh {
    std::string name;
    std::vector<MeshVertex> vertices;
    std::vector<std::array<uint16_t, 3>> faces;
    std::vector<uint32_t> faceMaterials;
    std::vector<Material> materials;

    // Appends a triangle; material indexes materials.
    void AddTriangle(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c, uint32_t material);
    // Quad a, b, c, d in order around its front face (clockwise from the front).
    void AddQuad(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c, const MeshVertex& d,
                 uint32_t material);
    // Appends other's geometry moved by transform; its material indices index this mesh's list.
    void Append(const Mesh& other, const Mat4& transform);
};

// A rectangle of a texture atlas, in texture coordinates.
struct UvRect {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// Solid shapes, appended to a mesh in its own space.
void AddBox(Mesh& mesh, Vec3 lo, Vec3 hi, UvRect uv, uint32_t material);
// A frustum along +y from y0 to y1 with radii r0 and r1 (x and z radii scaled by sx and sz).
void AddTube(Mesh& mesh, float y0, float y1, float r0, float r1, int segments, UvRect uv, uint32_t material,
             float sx = 1, float sz = 1, bool caps = true);
void AddSphere(Mesh& mesh, Vec3 centre, Vec3 radii, int rings, int segments, UvRect uv, uint32_t material,
               bool inside = false);

// ---- .x files ----------------------------------------------------------------------------

struct RotationKey {
    uint32_t time;
    float w, x, y, z;  // as written in the file
};
struct PositionKey {
    uint32_t time;
    Vec3 p;
};
struct XAnimation {
    std::string frame;
    std::vector<RotationKey> rotations;
    std::vector<PositionKey> positions;
};
struct XFrame {
    std::string name;
    Mat4 transform;
    std::vector<Mesh> meshes;
    std::vector<XFrame> children;
};
struct XFile {
    std::vector<XFrame> frames;
    std::string animationSetName;
    std::vector<XAnimation> animations;
};
std::string FormatXFile(const XFile& file);
bool WriteXFile(const std::filesystem::path& path, const XFile& file);
// The file's key for a frame matrix M: the game's loader negates x, y and z of the stored
// quaternion before turning it into a matrix, so the conjugate is stored.
RotationKey RotationKeyFor(uint32_t time, const Mat4& m);

// ---- .dec files --------------------------------------------------------------------------

std::vector<uint8_t> EncodeDec(Vec3 offset, const Mesh& mesh);
bool WriteDec(const std::filesystem::path& path, Vec3 offset, const Mesh& mesh);

// ---- shared helpers ----------------------------------------------------------------------

bool WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
bool WriteTextFile(const std::filesystem::path& path, const std::string& text);

// Smooth value noise in [0, 1], periodic over `period` cells when period > 0.
float Noise2(float x, float y, int seed, int period = 0);
float Fractal2(float x, float y, int seed, int octaves, int period = 0);
Rgba Mix(Rgba a, Rgba b, float t);
Rgba Shade(Rgba c, float f);
// Never pure black: lifts (0, 0, 0) so a black key does not eat opaque pixels.
Rgba Opaque(Rgba c);
float Clamp01(float v);
float SmoothStep(float e0, float e1, float x);

// ---- text ------------------------------------------------------------------------------

// Coverage of a line of text rendered by FreeType from the installed Japanese face.
struct TextMask {
    int width = 0;
    int height = 0;
    int baseline = 0;  // row of the baseline inside the mask
    std::vector<uint8_t> coverage;
};
TextMask RenderText(const std::string& utf8, int pixelSize);
// The face's file, found through fontconfig; empty when there is none.
std::string JapaneseFontFile();
// The glyph number under which the glyph file keeps a double-byte Shift-JIS code; -1 for none.
int GlyphNumber(unsigned code);

// ---- content -----------------------------------------------------------------------------

// Each writes its files under the data root and returns false when one could not be written.
bool MakePictures(const std::filesystem::path& root);
bool MakeSounds(const std::filesystem::path& root);
bool MakeModels(const std::filesystem::path& root);
bool MakeStages(const std::filesystem::path& root);
bool MakeFonts(const std::filesystem::path& root);

// The pose of one mesh frame of a character at a time-line frame, in model space; exposed so
// that the data tests can check the sword's reach.
struct CharacterSpec;
int CharacterCount();
const char* CharacterFileName(int index);
int CharacterMeshFrameCount(int index);
Mat4 CharacterPartPose(int index, int part, int frame);
Mesh CharacterPartMesh(int index, int part);
int CharacterWeaponBoneA(int index);
int CharacterWeaponBoneB(int index);
int CharacterScale(int index);
int CharacterLastKey(int index);

}  // namespace datagen
