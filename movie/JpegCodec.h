// JPEG decoding and baseline encoding through libjpeg(-turbo).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Exceptions.h"

namespace qv {

// A JPEG the library could not decode or encode.
class EJPEGError : public Exception {
public:
    using Exception::Exception;
};

// Largest picture decoded: pixels in all.
constexpr uint64_t kMaxJPEGPixels = 64ull * 1024 * 1024;

struct TJPEGPicture {
    uint32_t Width = 0;
    uint32_t Height = 0;
    std::vector<uint8_t> RGB;  // Width * Height * 3 bytes, top row first
    bool Progressive = false;  // the source was a progressive JPEG
};

// Decodes baseline, extended or progressive JPEG data (greyscale, YCbCr or
// RGB) into RGB pixels. Raises EJPEGError on data it cannot decode.
TJPEGPicture DecodeJPEG(const uint8_t* data, size_t size);

// Encodes RGB pixels as a baseline (sequential) JPEG file.
std::vector<uint8_t> EncodeJPEGBaseline(const TJPEGPicture& picture, int quality = 90);

}  // namespace qv
