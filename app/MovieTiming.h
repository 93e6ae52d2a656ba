// How long a movie shows each GIF frame.
//
// Classic timing (the default): 12 movie frames per second and DelayTime ÷ 10
// movie frames per GIF frame. Browser timing: every GIF frame is shown for
// its delay as browsers apply it (a delay of 0 or 1 hundredth shows for 10
// hundredths), on a movie frame period that is the greatest common divisor
// of those delays, kept between kMinFramePeriod and kMaxFramePeriod
// hundredths (50 to 1 frames per second). Where the period is cut to the
// ceiling, each frame starts at the nearest movie frame to its browser time.
#pragma once

#include <cstdint>
#include <vector>

namespace qv {

class TGIFImage;
class TGIFSubImage;

enum class TMovieTiming { Classic, Browser };

// Shortest movie frame period of browser timing: 2 hundredths (50 fps).
constexpr int kMinFramePeriod = 2;
// Longest: 100 hundredths (1 fps).
constexpr int kMaxFramePeriod = 100;

// The delay a browser shows the frame for, in hundredths of a second.
int BrowserDelay(const TGIFSubImage& frame);

class TBrowserTiming {
public:
    // Takes the frames' browser start times from the GIF as loaded, before
    // optimising drops or merges frames.
    explicit TBrowserTiming(const TGIFImage& gif);

    // Hundredths of a second per movie frame, and the matching rate.
    int Period() const { return FPeriod; }
    float FrameRate() const { return 100.0f / float(FPeriod); }
    // Total time of one pass, in hundredths.
    int64_t Total() const { return FTotal; }
    // Start time of a frame of the GIF as loaded; -1 for another frame.
    int64_t StartOf(const TGIFSubImage* frame) const;

    // Movie frames for each frame of gif (the same GIF, perhaps optimised
    // since): a shown frame lasts until the next shown frame's browser start
    // (so frames dropped or not shown hand their time to the frame before);
    // the first shown frame starts the movie; frames not shown get 0.
    std::vector<int> FrameCounts(const TGIFImage& gif) const;

private:
    struct TStart {
        const TGIFSubImage* Frame;
        int64_t Time;
    };
    std::vector<TStart> FStarts;
    int64_t FTotal = 0;
    int FPeriod = 10;
};

}  // namespace qv
