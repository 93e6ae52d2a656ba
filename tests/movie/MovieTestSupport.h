// Helpers of the movie builder tests: pictures built in memory, the tags of
// a body split apart, zlib payloads inflated, scratch files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "media/ImageReader.h"
#include "platform/Stream.h"

namespace qv::test {

using Bytes = std::vector<uint8_t>;

struct TTag {
    uint16_t Code = 0;
    Bytes Body;
};

// Tags of a body stream (or of a whole file when skipHeader gives the
// header's size), in order.
std::vector<TTag> SplitTags(const Bytes& data, size_t skipHeader = 0);
std::vector<uint16_t> TagCodes(const std::vector<TTag>& tags);

// The zlib stream in bytes [offset, end) inflated.
Bytes Inflate(const Bytes& data, size_t offset);

// A zeroed picture of w x h pixels of the given depth (negative h: top-down).
TBMPReader MakePicture(int32_t w, int32_t h, uint8_t bitCount);

// A folder of its own below the system's temporary folder, removed with
// everything in it when the object goes.
class TScratchDir {
public:
    TScratchDir();
    ~TScratchDir();
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;
    std::string Path(const std::string& name) const { return (FDir / name).string(); }
    const std::filesystem::path& Dir() const { return FDir; }

private:
    std::filesystem::path FDir;
};

void SaveBMP(const TBMPReader& reader, const std::string& fileName);
void SaveBytes(const Bytes& bytes, const std::string& fileName);
Bytes LoadBytes(const std::string& fileName);

// A JPEG of RGB pixels (w * h * 3, top row first), baseline or progressive.
Bytes EncodeTestJPEG(int w, int h, const Bytes& rgb, bool progressive, int quality = 95);

// An 8-bit RGB PNG (w * h * 3 bytes, top row first).
void SavePNG(const std::string& fileName, int w, int h, const Bytes& rgb);

}  // namespace qv::test
