// Limits on what one file may make the converter allocate.
//
// The pictures of a movie are as large as the GIF's stage (composite mode)
// or its frames (separate mode). A file of a few bytes can declare a screen
// of hundreds of millions of pixels, so the stage and every frame are
// checked against a limit of pixels before their pixels are allocated.
#pragma once

#include <cstdint>
#include <string>

#include "gif/GIFHeader.h"

namespace qv {

class TGIFImage;

// 16384 x 16384, the largest screen the GIF loader takes at all.
inline constexpr int64_t DefaultMaxPixels = GIFMaxPixels;
inline constexpr int64_t MaxMaxPixels = GIFMaxPixels;

// Before loading: the loader refuses a logical screen or a frame of more
// than maxPixels pixels before it reads the frame's data.
void LimitGifPixels(TGIFImage& gif, int64_t maxPixels);

// After loading: the stage the compositor would make (the logical screen,
// or frame 0's extent for a dimension the screen gives as 0) checked
// against maxPixels. Empty when it fits, else the reason.
std::string StageOverLimit(const TGIFImage& gif, int64_t maxPixels);

}  // namespace qv
