// The text-field readers over arbitrary text: the in-memory readers, the record reader, and the
// readers that take an open file, each run until the text ends.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/text_field.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::Text(data, size);
    const char* t = text.c_str();
    const int length = static_cast<int>(std::strlen(t));
    char small[8];
    char large[260];
    float rect[4];
    // Each reader either moves on or stands on the end; the bound only guards against a stall.
    int pos = 0;
    for (int step = 0; step <= length + 1 && t[pos]; ++step) {
        switch (step % 5) {
        case 0: ParseFieldInt(t, &pos); break;
        case 1: ParseFieldString(t, &pos, small, sizeof small); break;
        case 2: ParseFieldRect(rect, t, &pos); break;
        case 3: ParseFieldBool(t, &pos); break;
        case 4:
            ParseFieldIntUntil(t, pos, ',');
            ParseFieldString(t, &pos, large, sizeof large);
            break;
        }
        if (pos < 0 || pos > length) __builtin_trap();
        // A reader left standing on the ',' it stopped at; the next one starts past it.
        if (t[pos]) ++pos;
    }

    FIELD_READER reader(t);
    for (int step = 0; step <= length + 1 && reader.IsComplete(); ++step) {
        switch (step % 4) {
        case 0: reader.NextRecord(); break;
        case 1: reader.Int(); break;
        case 2: reader.String(small, sizeof small); break;
        case 3: reader.Rect(rect); break;
        }
    }

    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!file) return 0;
    for (int step = 0; step <= length + 1 && !std::feof(file); ++step) {
        switch (step % 3) {
        case 0: ReadFieldInt(file); break;
        case 1: ReadFieldBool(file); break;
        case 2: ReadFieldString(file, small, sizeof small); break;
        }
    }
    std::fclose(file);
    return 0;
}
