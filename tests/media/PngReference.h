// A small PNG decoder for the reference pictures the BMP tests compare with.
// Non-interlaced PNGs of every colour type and bit depth; not for production.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

struct TPngPicture {
    int Width = 0;
    int Height = 0;
    int Depth = 8;                // bits per channel of the samples below: 8 or 16
    std::vector<uint16_t> RGBA;   // Width * Height * 4 samples, top row first
};

// Raises std::runtime_error on anything it does not understand.
TPngPicture LoadPng(const std::string& fileName);

}  // namespace qv::test
