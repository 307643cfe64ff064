// LZSS-compressed files (names ending in "enc"): a 16-byte header that gives the expanded
// length, then an LZSS stream over a 4096-byte ring. Decoder and the matching encoder.
#pragma once

constexpr int LZSS_HEADER_SIZE = 16;
// Nothing the game stores comes near this; a larger length is taken as a damaged header.
constexpr unsigned int LZSS_MAX_LENGTH = 256u << 20;

// True when the name ends in lower-case "enc".
bool IsCompressedName(const char* name);

// Expands the whole file into a new[] buffer of the header's length, which the caller
// delete[]s, and returns that length. 0 when the file does not open, its header is short or
// its length implausible (then *buffer is not touched), and for an empty file (then *buffer
// is null).
unsigned int LzssDecompressFile(const char* path, int unused, char** buffer);
// The same for a compressed file already in memory.
// Nothing in the game calls it.
unsigned int LzssDecompressMemory(const void* data, unsigned int size, char** buffer);

// Writes the compressed form of source to destination; false, with a log line, when either
// does not open or the write fails.
// Nothing in the game calls it.
bool LzssCompressFile(const char* source, const char* destination);
// The compressed form (header and stream) of size bytes, in a new[] buffer for the caller.
// Nothing in the game calls it.
bool LzssCompressMemory(const void* data, unsigned int size, char** out, unsigned int* outSize);
// Encodes the input being compressed into the output.
// Nothing in the game calls it.
void LzssEncode();

// The encoder's match search: 256 binary trees over the ring, one per first byte.
// Nothing in the game calls these.
void LzssInitTree();
void LzssInsertNode(int r);
void LzssDeleteNode(int p);

// Test hooks: what no other game code reads or calls, exported only for tests, benchmarks and fuzz targets.
// Decodes the stream of the file or memory being expanded into buffer, at most length bytes;
// a stream that ends early leaves the rest of the buffer as it was.
void LzssDecode(unsigned int length, char* buffer);
