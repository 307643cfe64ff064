// MSZIP bodies of "tzip" and "bzip" files: a DWORD with the uncompressed file size (its 16-byte
// header included), then blocks of [WORD uncompressed size][WORD size of what follows]["CK"]
// [raw deflate data]. Each block is a complete deflate stream whose matches may reach back into
// the previous blocks' output, so the last 32 KB are handed to the next block as its dictionary.
#include <zlib.h>

#include <algorithm>

#include "platform/win32/bridge.h"
#include "platform/xfile/xfile_local.h"

namespace xfile {
namespace {

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kWindow = 32768;

class Inflater {
public:
    Inflater() {
        if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) Fail(DXFILEERR_BADALLOC, "xfile: zlib could not start");
        ready_ = true;
    }
    ~Inflater() {
        if (ready_) inflateEnd(&z_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream* operator->() { return &z_; }
    z_stream* get() { return &z_; }

private:
    z_stream z_{};
    bool ready_ = false;
};

std::uint32_t Le(const unsigned char* b, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[i];
    return v;
}

}  // namespace

std::string InflateMszip(std::string_view body, const std::string& origin) {
    auto fail = [&](std::size_t at, const std::string& what) {
        Fail(DXFILEERR_BADFILE, origin + ": byte " + std::to_string(kHeaderSize + at) + ": " + what);
    };
    const auto* in = reinterpret_cast<const unsigned char*>(body.data());
    if (body.size() < 4) fail(0, "compressed file ends inside its size");
    std::uint32_t declared = Le(in, 4);
    // No larger than the file could be were it kept uncompressed.
    if (declared > win32::kLargestBinaryFile) fail(0, "compressed file declares " + std::to_string(declared) + " bytes");

    std::string out;
    Inflater z;
    std::size_t pos = 4;
    while (pos < body.size()) {
        std::size_t blockAt = pos;
        if (body.size() - pos < 6) fail(blockAt, "compressed block ends inside its header");
        std::uint32_t plain = Le(in + pos, 2);
        std::uint32_t packed = Le(in + pos + 2, 2);
        pos += 4;
        if (packed < 2 || packed > body.size() - pos) fail(blockAt, "compressed block runs past the end of the file");
        if (in[pos] != 'C' || in[pos + 1] != 'K') fail(blockAt + 4, "compressed block without its CK signature");
        if (out.size() + plain > declared) fail(blockAt, "compressed blocks hold more than the declared size");

        if (inflateReset(z.get()) != Z_OK) fail(blockAt, "zlib could not restart");
        if (!out.empty()) {
            std::size_t dict = std::min(out.size(), kWindow);
            if (inflateSetDictionary(z.get(), reinterpret_cast<const Bytef*>(out.data() + out.size() - dict),
                                     static_cast<uInt>(dict)) != Z_OK)
                fail(blockAt, "zlib refused the previous block as dictionary");
        }
        std::size_t start = out.size();
        out.resize(start + plain);
        z->next_in = const_cast<Bytef*>(in + pos + 2);
        z->avail_in = packed - 2;
        z->next_out = reinterpret_cast<Bytef*>(out.data() + start);
        z->avail_out = plain;
        int rc = inflate(z.get(), Z_FINISH);
        if (rc != Z_STREAM_END || z->avail_out != 0)
            fail(blockAt, rc == Z_DATA_ERROR ? "compressed block is corrupt"
                                             : "compressed block does not inflate to its stated size");
        pos += packed;
    }
    // The size counts the header; accept a writer that counted the body alone.
    if (out.size() + kHeaderSize != declared && out.size() != declared)
        fail(0, "compressed file holds " + std::to_string(out.size()) + " bytes, not the declared " +
                    std::to_string(declared));
    return out;
}

}  // namespace xfile
