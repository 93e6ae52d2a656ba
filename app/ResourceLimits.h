// Limits on what one file may make the converter allocate.
//
// The pictures of a movie are as large as the GIF's stage (composite mode)
// or its frames (separate mode). A file of a few bytes can declare a screen
// of hundreds of millions of pixels, so the stage and every frame are
// checked against a limit of pixels before their pixels are allocated. A
// file of a few bytes can as well declare many frames, so the pixels of all
// frames together are limited too: the frames as loaded, and the pictures
// the movie is made of (a stage-sized picture per frame when frames are
// composited onto the stage), before any picture is made.
#pragma once

#include <cstdint>
#include <string>

#include "gif/GIFHeader.h"

namespace qv {

class TGIFImage;

// 16384 x 16384, the largest screen the GIF loader takes at all.
inline constexpr int64_t DefaultMaxPixels = GIFMaxPixels;
inline constexpr int64_t MaxMaxPixels = GIFMaxPixels;
// Four pictures of the largest size: 1073741824.
inline constexpr int64_t DefaultMaxTotalPixels = GIFDefaultMaxTotalPixels;
inline constexpr int64_t MaxMaxTotalPixels = int64_t(1) << 36;

// Before loading: the loader refuses a logical screen or a frame of more
// than maxPixels pixels, and a frame that brings the frames read to more
// than maxTotalPixels, before it reads the frame's data.
void LimitGifPixels(TGIFImage& gif, int64_t maxPixels, int64_t maxTotalPixels = DefaultMaxTotalPixels);

// After loading: the stage the compositor would make (the logical screen,
// or frame 0's extent for a dimension the screen gives as 0) checked
// against maxPixels. Empty when it fits, else the reason.
std::string StageOverLimit(const TGIFImage& gif, int64_t maxPixels);

// After loading: the pixels of the pictures the movie would be made of,
// one per frame with pixels: the stage's size each when stagePictures
// (composite or compact movies), else the frame's own size. Empty when
// they fit maxTotalPixels, else the reason.
std::string PicturesOverLimit(const TGIFImage& gif, bool stagePictures, int64_t maxTotalPixels);

}  // namespace qv
