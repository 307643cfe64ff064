// Makes the seeds the data set holds no file for, from the data set itself:
//   seed_maker tokens OUT source.vsh...  the translation target's input for each vertex shader: the
//                                        declaration's length, a declaration loading v0 to v8, and
//                                        the assembled tokens;
//   seed_maker xzip OUT file.x...        each text .x file in MSZIP framing ("tzip"), and one small
//                                        mesh in the binary encoding, plain and framed;
//   seed_maker dec OUT                   a collision file of 140,000 copies of one triangle that
//                                        spans a whole stage, too big to keep in git.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3dx8/shader.h"

namespace {

bool Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) std::fprintf(stderr, "%s could not be written\n", path.c_str());
    return static_cast<bool>(out);
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

void Put(std::string* out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) *out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool Tokens(const std::string& folder, int count, char** sources) {
    const auto& declaration = fuzz::kEveryInputDeclaration;
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        ID3DXBuffer* code = nullptr;
        if (FAILED(D3DXAssembleShaderFromFileA(sources[i], 0, nullptr, &code, nullptr)) || !code) {
            std::fprintf(stderr, "%s does not assemble\n", sources[i]);
            ok = false;
            continue;
        }
        std::string bytes;
        Put(&bytes, sizeof declaration / sizeof declaration[0], 4);
        bytes.append(reinterpret_cast<const char*>(declaration), sizeof declaration);
        bytes.append(static_cast<const char*>(code->GetBufferPointer()), code->GetBufferSize());
        code->Release();
        ok = Write(folder + "/" + BaseName(sources[i]) + ".tokens", bytes) && ok;
    }
    return ok;
}

// The 16-byte header with "txt "/"bin " made "tzip"/"bzip", the whole size, then blocks of at
// most 32 KB, each deflated with the body before it as its dictionary.
std::string Mszip(const std::string& file) {
    std::string out = file.substr(0, 16);
    out.replace(8, 4, out.substr(8, 3) == "txt" ? "tzip" : "bzip");
    Put(&out, static_cast<std::uint32_t>(file.size()), 4);
    const std::string body = file.substr(16);
    for (std::size_t at = 0; at < body.size(); at += 32768) {
        const std::size_t n = std::min<std::size_t>(32768, body.size() - at);
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        if (at > 0) {
            const std::size_t dictionary = std::min<std::size_t>(at, 32768);
            deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(body.data() + at - dictionary),
                                 static_cast<uInt>(dictionary));
        }
        std::string packed(deflateBound(&z, static_cast<uLong>(n)) + 16, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + at));
        z.avail_in = static_cast<uInt>(n);
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = static_cast<uInt>(packed.size());
        deflate(&z, Z_FINISH);
        packed.resize(z.total_out);
        deflateEnd(&z);
        Put(&out, static_cast<std::uint32_t>(n), 2);
        Put(&out, static_cast<std::uint32_t>(packed.size() + 2), 2);
        out += "CK" + packed;
    }
    return out;
}

// One triangle as a Mesh in binary tokens: name, braces, integer and float lists.
std::string BinaryMesh() {
    std::string out = "xof 0302bin 0032";
    auto token = [&](std::uint16_t t) { Put(&out, t, 2); };
    auto integers = [&](std::initializer_list<std::uint32_t> values) {
        token(6);
        Put(&out, static_cast<std::uint32_t>(values.size()), 4);
        for (std::uint32_t v : values) Put(&out, v, 4);
    };
    token(1);
    Put(&out, 4, 4);
    out += "Mesh";
    token(10);
    integers({3});
    token(7);
    const float positions[] = {0, 0, 0, 0, 1, 0, 1, 0, 0};
    Put(&out, 9, 4);
    for (float f : positions) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Put(&out, bits, 4);
    }
    integers({1, 3, 0, 1, 2});
    token(11);
    return out;
}

bool Xzip(const std::string& folder, int count, char** files) {
    bool ok = Write(folder + "/mesh_bin.x", BinaryMesh()) && Write(folder + "/mesh_bzip.x", Mszip(BinaryMesh()));
    for (int i = 0; i < count; ++i) {
        std::ifstream in(files[i], std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in || text.str().size() < 16) {
            std::fprintf(stderr, "%s could not be read\n", files[i]);
            ok = false;
            continue;
        }
        ok = Write(folder + "/" + BaseName(files[i]) + ".tzip", Mszip(text.str())) && ok;
    }
    return ok;
}

// Counts, offset, three vertices, then the same index triple and a zero flag for every triangle.
bool WideDec(const std::string& folder) {
    constexpr std::uint32_t TRIANGLES = 140000;
    std::string out;
    Put(&out, TRIANGLES, 4);
    Put(&out, 3, 4);
    out.append(16, '\0');  // the offset and its unused fourth component
    const float corners[3][3] = {{-40, 0, -40}, {0, 0, 40}, {40, 0, -40}};
    for (const auto& corner : corners) {
        const float vertex[8] = {corner[0], corner[1], corner[2], 0, 1, 0, 0, 0};
        for (float f : vertex) {
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            Put(&out, bits, 4);
        }
    }
    for (std::uint32_t t = 0; t < TRIANGLES; ++t) {
        Put(&out, 0, 2);
        Put(&out, 1, 2);
        Put(&out, 2, 2);
    }
    out.append(std::size_t(TRIANGLES) * 4, '\0');
    return Write(folder + "/wide.dec", out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "tokens") == 0) return Tokens(argv[2], argc - 3, argv + 3) ? 0 : 1;
    if (argc >= 3 && std::strcmp(argv[1], "xzip") == 0) return Xzip(argv[2], argc - 3, argv + 3) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "dec") == 0) return WideDec(argv[2]) ? 0 : 1;
    std::fprintf(stderr, "usage: %s tokens|xzip|dec out-folder file...\n", argv[0]);
    return 2;
}
