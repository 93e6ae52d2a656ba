#include "app/ResourceLimits.h"

#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"

namespace qv {

void LimitGifPixels(TGIFImage& gif, int64_t maxPixels) { gif.SetMaxPixels(maxPixels); }

std::string StageOverLimit(const TGIFImage& gif, int64_t maxPixels) {
    int64_t width = gif.GetWidth();
    int64_t height = gif.GetHeight();
    if ((width == 0 || height == 0) && gif.SubImages().Count() > 0) {
        const TGIFSubImage& first = *gif.SubImages().SubImage(0);
        if (width == 0) width = int64_t(first.Left()) + first.Width();
        if (height == 0) height = int64_t(first.Top()) + first.Height();
    }
    if (width * height <= maxPixels) return "";
    return PixelLimitMessage("stage", width, height, maxPixels);
}

}  // namespace qv
