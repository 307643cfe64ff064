// The vertex-shader translation over arbitrary tokens: the first word tells how many of the
// words after it are the declaration, the rest are the function. Each array is padded with its
// end token to the same length, the bound the translator is given.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/vs_translate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<DWORD> words(size / 4);
    if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
    if (words.empty()) return 0;
    const std::size_t declarationWords = words[0] % words.size();
    std::vector<DWORD> declaration(words.begin() + 1, words.begin() + 1 + declarationWords);
    std::vector<DWORD> function(words.begin() + 1 + declarationWords, words.end());
    const std::size_t length = std::max(declaration.size(), function.size()) + 1;
    declaration.resize(length, D3DVSD_END());
    function.resize(length, 0x0000FFFFu);
    d3d8::VertexShaderProgram program;
    std::string error;
    d3d8::TranslateVertexShader(declaration.data(), function.data(), &program, &error, length);
    d3d8::TranslateVertexShader(declaration.data(), nullptr, &program, &error, length);
    return 0;
}
