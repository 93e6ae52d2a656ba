/*
 * Enforces pixel limits on a GIF in two phases. LimitGifPixels hands the limits to the loader
 * before any reading. After loading, StageOverLimit and PicturesOverLimit check the stage and the
 * sum of all pictures the movie would need. Each returns an empty string when within the limit,
 * else a message.
 */
#include "app/ResourceLimits.h"

#include <limits>

#include "app/FrameCompositor.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"

namespace qv {

void LimitGifPixels(TGIFImage& gif, int64_t maxPixels, int64_t maxTotalPixels) {
    gif.SetMaxPixels(maxPixels);
    gif.SetMaxTotalPixels(maxTotalPixels);
}

std::string StageOverLimit(const TGIFImage& gif, int64_t maxPixels) {
    const TGifStage stage = GifStage(gif);
    // Multiplying in 64 bits keeps a large width times height from overflowing int.
    if (int64_t(stage.Width) * stage.Height <= maxPixels) return "";
    return PixelLimitMessage("stage", stage.Width, stage.Height, maxPixels);
}

std::string PicturesOverLimit(const TGIFImage& gif, bool stagePictures, int64_t maxTotalPixels) {
    const TGIFImageList& frames = gif.SubImages();
    int64_t framePixels = 0;  // under 2^32 each, fewer than 2^31 frames: no overflow
    int64_t pictures = 0;
    for (int i = 0; i < frames.Count(); ++i) {
        const TGIFSubImage& frame = *frames.SubImage(i);
        if (frame.IsEmpty()) continue;
        ++pictures;
        framePixels += int64_t(frame.Width()) * frame.Height();
    }
    int64_t pixels = framePixels;
    if (stagePictures) {
        const TGifStage stage = GifStage(gif);
        // The stage's pixels times the picture count can exceed int64_t. On overflow the total is
        // pinned to the maximum, so it still compares as over any limit.
        if (__builtin_mul_overflow(pictures, int64_t(stage.Width) * stage.Height, &pixels))
            pixels = std::numeric_limits<int64_t>::max();
    }
    if (pixels <= maxTotalPixels) return "";
    return TotalPixelLimitMessage("pictures of " + std::to_string(pictures) + " frames", pixels, maxTotalPixels);
}

}  // namespace qv
