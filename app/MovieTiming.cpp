#include "app/MovieTiming.h"

#include <numeric>

#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"

namespace qv {

namespace {
// Browsers show delays of 0 and 1 hundredth as this.
constexpr int kBrowserShortDelay = 10;
}  // namespace

int BrowserDelay(const TGIFSubImage& frame) {
    const TGIFGraphicControlExtension* gce = frame.GraphicControl();
    const int delay = gce ? gce->DelayTime() : 0;
    return delay <= 1 ? kBrowserShortDelay : delay;
}

TBrowserTiming::TBrowserTiming(const TGIFImage& gif) {
    const TGIFImageList& frames = gif.SubImages();
    int64_t g = 0;
    for (int i = 0; i < frames.Count(); ++i) {
        const TGIFSubImage* f = frames.SubImage(i);
        const int d = BrowserDelay(*f);
        FStarts.push_back({f, FTotal});
        FTotal += d;
        g = std::gcd(g, int64_t(d));
    }
    // The largest divisor of the common period within the bounds; below
    // the shortest period, the shortest (frames then start at the nearest
    // movie frame).
    FPeriod = kMinFramePeriod;
    for (int p = kMaxFramePeriod; p >= kMinFramePeriod; --p)
        if (g > 0 && g % p == 0) {
            FPeriod = p;
            break;
        }
}

int64_t TBrowserTiming::StartOf(const TGIFSubImage* frame) const {
    for (const TStart& s : FStarts)
        if (s.Frame == frame) return s.Time;
    return -1;
}

std::vector<int> TBrowserTiming::FrameCounts(const TGIFImage& gif) const {
    const TGIFImageList& frames = gif.SubImages();
    std::vector<int> counts(size_t(frames.Count()), 0);
    // The movie frame each shown frame starts on, rounded to the nearest.
    auto movieFrame = [this](int64_t t) { return (2 * t + FPeriod) / (2 * FPeriod); };
    int shown = -1;
    int64_t shownStart = 0;
    for (int i = 0; i < frames.Count(); ++i) {
        const TGIFSubImage* f = frames.SubImage(i);
        if (f->IsEmpty()) continue;
        int64_t start = StartOf(f);
        if (shown < 0) start = 0;
        if (start < shownStart) start = shownStart;  // a frame not known: right after
        if (shown >= 0) counts[size_t(shown)] = int(movieFrame(start) - movieFrame(shownStart));
        shown = i;
        shownStart = start;
    }
    if (shown >= 0) counts[size_t(shown)] = int(movieFrame(FTotal) - movieFrame(shownStart));
    // A shown frame always gets a movie frame of its own.
    for (int i = 0; i < frames.Count(); ++i)
        if (!frames.SubImage(i)->IsEmpty() && counts[size_t(i)] < 1) counts[size_t(i)] = 1;
    return counts;
}

}  // namespace qv
