// Helpers of the movie builder tests: pictures built in memory, zlib payloads
// inflated, files saved and loaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "media/ImageReader.h"
#include "platform/Stream.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SwfDump.h"

namespace qv::test {

using Bytes = std::vector<uint8_t>;

// The zlib stream in bytes [offset, end) inflated.
Bytes Inflate(const Bytes& data, size_t offset);

// A zeroed picture of w x h pixels of the given depth (negative h: top-down).
TBMPReader MakePicture(int32_t w, int32_t h, uint8_t bitCount);

void SaveBMP(const TBMPReader& reader, const std::string& fileName);
void SaveBytes(const Bytes& bytes, const std::string& fileName);
Bytes LoadBytes(const std::string& fileName);

// A JPEG of RGB pixels (w * h * 3, top row first), baseline or progressive.
Bytes EncodeTestJPEG(int w, int h, const Bytes& rgb, bool progressive, int quality = 95);

// An 8-bit RGB PNG (w * h * 3 bytes, top row first).
void SavePNG(const std::string& fileName, int w, int h, const Bytes& rgb);

}  // namespace qv::test
