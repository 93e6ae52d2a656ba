// Builds small GIF files in tests from a plain description of their frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace qv::test {

struct TGifFramePlan {
    uint16_t Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<uint8_t> Pixels;     // Width * Height indices, row by row
    std::vector<TColor> LocalMap;    // empty: no local table
    bool Control = true;             // write a graphic control extension
    uint8_t Disposal = 0;
    int Transparent = -1;            // transparent index, -1: none
    uint16_t Delay = 10;             // 1/100 s
    bool Interlaced = false;
};

struct TGifPlan {
    uint16_t Width = 0, Height = 0;
    std::vector<TColor> GlobalMap;   // empty: no global table
    std::vector<TGifFramePlan> Frames;
    bool Loop = true;                // NETSCAPE2.0 loop extension
    uint16_t LoopCount = 0;          // its loop count (0: for ever)
    uint8_t Background = 0;          // background colour index
};

// The GIF89a bytes of the planned file; colour tables are padded to a power of two.
std::vector<uint8_t> BuildGif(const TGifPlan& plan);
void WriteGif(const std::string& fileName, const TGifPlan& plan);

// A frame of one colour index.
TGifFramePlan SolidFrame(uint16_t left, uint16_t top, uint16_t width, uint16_t height, uint8_t index);

}  // namespace qv::test
