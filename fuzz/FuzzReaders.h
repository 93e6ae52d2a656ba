// The readers of untrusted bytes as the fuzz targets drive them. Each takes
// arbitrary bytes; bad input may only raise the reader's own errors, which
// are caught here. A crash, a hang, a sanitizer report or a broken
// invariant (__builtin_trap) is a finding. The fuzz targets call one each;
// the crash replay test calls all of them on every kept finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::fuzz {

void GifImage(const uint8_t* data, size_t size);
void BmpReader(const uint8_t* data, size_t size);
void JpegSize(const uint8_t* data, size_t size);
void SwfTags(const uint8_t* data, size_t size);
void SwfActions(const uint8_t* data, size_t size);
void SoundReader(const uint8_t* data, size_t size);

struct TReader {
    const char* Name;  // the fuzz target's name, without "_fuzz"
    void (*Read)(const uint8_t* data, size_t size);
};

// Every reader above, by its target's name.
const std::vector<TReader>& Readers();

}  // namespace qv::fuzz
