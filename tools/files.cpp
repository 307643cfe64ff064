// Whole-file writes for the generator; a failed write is reported on stderr by name.
#include <cstdio>
#include <fstream>

#include "tools/datagen.h"

namespace datagen {

bool WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "varneld_datagen: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

bool WriteTextFile(const std::filesystem::path& path, const std::string& text) {
    return WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace datagen
