// Helpers for the .x reader tests: a reference holder, loading from memory with the standard
// templates, a writer of binary token streams, MSZIP framing over zlib's raw deflate, and a dump
// of a parsed file that compares equal across encodings.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/xfile/xfile.h"

namespace xfile_test {

template <typename T>
class Ref {
public:
    Ref() = default;
    ~Ref() { Reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T** Out() {
        Reset();
        return &p_;
    }
    void Reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// A file object with the standard templates registered.
inline void MakeFile(Ref<IDirectXFile>& file) {
    ASSERT_EQ(DirectXFileCreate(file.Out()), DXFILE_OK);
    ASSERT_EQ(file->RegisterTemplates(const_cast<char*>(XFILE_TEMPLATES), XFILE_TEMPLATES_SIZE), DXFILE_OK);
}

inline HRESULT OpenMemory(IDirectXFile* file, const std::string& bytes, Ref<IDirectXFileEnumObject>& out) {
    DXFILELOADMEMORY memory{const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size())};
    return file->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, out.Out());
}

// Binary token streams, written token by token.
class BinaryWriter {
public:
    explicit BinaryWriter(int floatBytes = 4, bool compressed = false) : floatBytes_(floatBytes) {
        out_ = std::string("xof 0302") + (compressed ? "bzip" : "bin ") + (floatBytes == 8 ? "0064" : "0032");
    }
    BinaryWriter& Token(std::uint16_t t) {
        Put(t, 2);
        return *this;
    }
    BinaryWriter& Name(const std::string& s) {
        Token(1);
        Put(static_cast<std::uint32_t>(s.size()), 4);
        out_ += s;
        return *this;
    }
    BinaryWriter& String(const std::string& s, std::uint16_t terminator = 20) {
        Token(2);
        Put(static_cast<std::uint32_t>(s.size()), 4);
        out_ += s;
        Put(terminator, 4);
        return *this;
    }
    BinaryWriter& Integer(std::uint32_t v) {
        Token(3);
        Put(v, 4);
        return *this;
    }
    BinaryWriter& Guid(const GUID& g) {
        Token(5);
        Put(g.Data1, 4);
        Put(g.Data2, 2);
        Put(g.Data3, 2);
        out_.append(reinterpret_cast<const char*>(g.Data4), 8);
        return *this;
    }
    BinaryWriter& Ints(const std::vector<std::uint32_t>& v) {
        Token(6);
        Put(static_cast<std::uint32_t>(v.size()), 4);
        for (std::uint32_t x : v) Put(x, 4);
        return *this;
    }
    BinaryWriter& Floats(const std::vector<double>& v) {
        Token(7);
        Put(static_cast<std::uint32_t>(v.size()), 4);
        for (double x : v) {
            if (floatBytes_ == 8) {
                out_.append(reinterpret_cast<const char*>(&x), 8);
            } else {
                float f = static_cast<float>(x);
                out_.append(reinterpret_cast<const char*>(&f), 4);
            }
        }
        return *this;
    }
    BinaryWriter& Open() { return Token(10); }
    BinaryWriter& Close() { return Token(11); }
    // "type [name] {"
    BinaryWriter& Begin(const std::string& type, const std::string& name = "") {
        Name(type);
        if (!name.empty()) Name(name);
        return Open();
    }
    BinaryWriter& Reference(const std::string& name) {
        Open();
        Name(name);
        return Close();
    }
    BinaryWriter& Raw(const std::string& bytes) {
        out_ += bytes;
        return *this;
    }
    const std::string& Bytes() const { return out_; }

private:
    void Put(std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    int floatBytes_;
    std::string out_;
};

// MSZIP framing of a whole file: its 16-byte header with "txt "/"bin " turned into
// "tzip"/"bzip", the size, then blocks of at most blockSize bytes, each deflated with the
// previous 32 KB of the file body as its dictionary.
inline std::string Compress(const std::string& file, std::size_t blockSize = 32768) {
    std::string header = file.substr(0, 16);
    header.replace(8, 4, header.substr(8, 3) == "txt" ? "tzip" : "bzip");
    std::string body = file.substr(16);
    std::string out = header;
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(static_cast<std::uint32_t>(file.size()), 4);
    for (std::size_t at = 0; at < body.size(); at += blockSize) {
        std::size_t n = std::min(blockSize, body.size() - at);
        z_stream z{};
        EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
        if (at > 0) {
            std::size_t dict = std::min<std::size_t>(at, 32768);
            deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(body.data() + at - dict), static_cast<uInt>(dict));
        }
        std::string packed(deflateBound(&z, static_cast<uLong>(n)) + 16, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + at));
        z.avail_in = static_cast<uInt>(n);
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = static_cast<uInt>(packed.size());
        EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        packed.resize(z.total_out);
        deflateEnd(&z);
        put(static_cast<std::uint32_t>(n), 2);
        put(static_cast<std::uint32_t>(packed.size() + 2), 2);
        out += "CK";
        out += packed;
    }
    return out;
}

std::string DumpObject(IDirectXFileObject* object, int depth);

// Every top-level object of the file: type, name, id, data (strings by their text) and children,
// references by the name they resolve to.
std::string Dump(IDirectXFileEnumObject* e);

template <typename T>
T At(const void* data, std::size_t offset) {
    T v;
    std::memcpy(&v, static_cast<const char*>(data) + offset, sizeof(T));
    return v;
}

}  // namespace xfile_test
