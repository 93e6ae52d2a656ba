// The animation painter driven by a clock the test moves by hand: frame
// timing, passes, the pictures it paints with each disposal method, and
// stopping it at awkward moments.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/GIFPainter.h"
#include "platform/Bitmap.h"
#include "tests/gif/GIFAnimation.h"
#include "tests/gif/GIFTestSupport.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/ManualEventLoop.h"

using namespace qv;
using namespace qv::test;

namespace {

constexpr TColor Red = RGBColor(255, 0, 0);
constexpr TColor Green = RGBColor(0, 255, 0);
constexpr TColor Blue = RGBColor(0, 0, 255);
constexpr TColor Yellow = RGBColor(255, 255, 0);
constexpr TColor Grey = RGBColor(128, 128, 128);
constexpr TColor Olive = RGBColor(90, 90, 20);

// Builds the encoded GIF in memory and decodes it through a stream, so every test runs the real
// loader on bytes the plan describes rather than filling the image by hand.
void LoadGif(TGIFImage& Image, const TGifPlan& Gif) {
    const Bytes bytes = BuildGif(Gif);
    TBytesStream stream(bytes.data(), int64_t(bytes.size()));
    Image.LoadFromStream(stream);
}

// Frames of 2 x 2 pixels of colour index i % 4 over a 4-colour global map.
TGifPlan Frames(const std::vector<TGifFramePlan>& FrameList, bool Loop, uint16_t LoopCount = 0) {
    // The 2 x 2 size matches the frames Timed makes, so each frame covers the whole screen and the
    // target shows one solid colour per frame. LoopCount only counts when Loop is set.
    TGifPlan gif;
    gif.Width = 2;
    gif.Height = 2;
    gif.GlobalMap = {Red, Green, Blue, Yellow};
    gif.Frames = FrameList;
    gif.Loop = Loop;
    gif.LoopCount = LoopCount;
    return gif;
}

// Delay is in GIF units. With Control false the frame has no graphic control extension, so its
// delay value is not read at all; the timing cases expect the same 120 ms wait as delay 0.
TGifFramePlan Timed(uint8_t Index, uint16_t Delay, bool Control = true) {
    TGifFramePlan f = SolidFrame(0, 0, 2, 2, Index);
    f.Delay = Delay;
    f.Control = Control;
    return f;
}

// Reads row by row, so pixel (x, y) lands at index y * Width + x. The `at` helpers and
// BehindPixels use the same layout.
std::vector<TColor> PixelsOf(const TBitmap& Bitmap) {
    std::vector<TColor> pixels;
    for (int32_t y = 0; y < Bitmap.Height(); ++y)
        for (int32_t x = 0; x < Bitmap.Width(); ++x) pixels.push_back(Bitmap.Canvas().Pixels(x, y));
    return pixels;
}

// Filling the whole surface first gives every pixel a known colour. Pixels the painter never
// touches keep it, so the tests can check that nothing was drawn outside.
std::unique_ptr<TBitmap> Surface(int32_t Width, int32_t Height, TColor Fill) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(Width, Height);
    bitmap->Canvas().Brush().Color = Fill;
    bitmap->Canvas().FillRect(TRect{0, 0, Width, Height});
    return bitmap;
}

// What the painters of an image report, with the clock at each report.
struct TEventLog {
    // Frame is the painter's FrameIndex at the moment of the event, so a run end logs -1 (as
    // "end-1" shows). Tick is the manual clock then, which puts frame starts in milliseconds.
    struct TEntry {
        std::string Event;
        int32_t Frame;
        uint32_t Tick;
    };
    std::vector<TEntry> Entries;

    // Replaces all five of the image's painter handlers. A test that sets one of them afterwards
    // drops that event from the log unless its own handler records it.
    void Attach(TGIFImage& Image, TManualEventLoop& Loop) {
        // Name is kept as a raw pointer; it is only ever given string literals, which live for the
        // whole program.
        auto record = [this, &Loop](const char* name) {
            return [this, &Loop, name](TGIFPainter* p) { Entries.push_back({name, p->FrameIndex(), Loop.TickCount()}); };
        };
        Image.OnRunStart = record("run");
        Image.OnPassStart = record("pass");
        Image.OnFrameStart = record("start");
        Image.OnFrameDone = record("done");
        Image.OnRunEnd = record("end");
    }
    // Only "start" entries count. Each one marks a frame that was actually shown, and the gaps
    // between them are the waits the painter chose.
    std::vector<uint32_t> FrameStarts() const {
        std::vector<uint32_t> ticks;
        for (const TEntry& e : Entries)
            if (e.Event == "start") ticks.push_back(e.Tick);
        return ticks;
    }
    std::vector<int32_t> FramesShown() const {
        std::vector<int32_t> frames;
        for (const TEntry& e : Entries)
            if (e.Event == "start") frames.push_back(e.Frame);
        return frames;
    }
    size_t Count(const std::string& Event) const {
        size_t n = 0;
        for (const TEntry& e : Entries) n += e.Event == Event;
        return n;
    }
};

// Unsigned subtraction wraps modulo 2^32, so a gap across the clock's wrap still comes out as the
// true distance. Example: 0x00000010 minus 0xFFFFFF90 gives 128.
std::vector<uint32_t> Gaps(const std::vector<uint32_t>& Ticks) {
    std::vector<uint32_t> gaps;
    for (size_t i = 1; i < Ticks.size(); ++i) gaps.push_back(Ticks[i] - Ticks[i - 1]);
    return gaps;
}

// ---- timing -----------------------------------------------------------------

struct TTimingCase {
    const char* Name;
    TGifPlan Gif;
    // False plays the run inside StartPainter on the calling thread, which then returns null. True
    // returns a painter driven by the loop's timers.
    bool Threaded;
    // Percent of normal speed. The cases expect one GIF unit to last 12 ms at 100: delay 10 waits
    // 120 ms, 60 ms at speed 200 and 240 ms at speed 50.
    int32_t Speed;
    // Milliseconds between successive frame starts, as far as watched.
    std::vector<uint32_t> Gaps;
    // Frames shown, in order, as far as watched.
    std::vector<int32_t> Shown;
    // Whether the run has ended when the watch stops.
    bool Ended;
};

// Each gap is the delay of the frame that started it, times 12 ms. Delays 0, 1 and 2 and a missing
// control extension are raised to 10 or 3 units first. Delay 2000 gives 24000 ms on the timer, but
// blocking waits stop at 12 s. A loop count of 0 repeats without end on the timer, yet plays once
// when blocking. Speed 0 never advances a timed painter, and waits the 12 s limit when blocking.
const TTimingCase TimingCases[] = {
    {"no control extension waits 10 units", Frames({Timed(0, 0, false), Timed(1, 0, false), Timed(2, 0, false)}, false),
     true, 100, {120, 120}, {0, 1, 2}, true},
    {"delay 1 or 2 waits 3 units", Frames({Timed(0, 1), Timed(1, 2), Timed(2, 1)}, false), true, 100, {36, 36},
     {0, 1, 2}, true},
    {"delay 0 waits 10 units", Frames({Timed(0, 0), Timed(1, 0)}, false), true, 100, {120}, {0, 1}, true},
    {"delay 2000 waits 24 s on the timer", Frames({Timed(0, 2000), Timed(1, 2000)}, false), true, 100, {24000},
     {0, 1}, true},
    {"delay 2000 waits 12 s when blocking", Frames({Timed(0, 2000), Timed(1, 2000)}, false), false, 100, {12000},
     {0, 1}, true},
    {"loop count 3 plays three passes", Frames({Timed(0, 5), Timed(1, 5)}, true, 3), true, 100,
     {60, 60, 60, 60, 60}, {0, 1, 0, 1, 0, 1}, true},
    {"loop count 0 plays on without end", Frames({Timed(0, 5), Timed(1, 5)}, true, 0), true, 100,
     {60, 60, 60, 60, 60, 60, 60}, {0, 1, 0, 1, 0, 1, 0, 1}, false},
    {"loop count 0 plays once when blocking", Frames({Timed(0, 5), Timed(1, 5)}, true, 0), false, 100, {60},
     {0, 1}, true},
    {"loop count 2 plays twice when blocking", Frames({Timed(0, 5), Timed(1, 5)}, true, 2), false, 100,
     {60, 60, 60}, {0, 1, 0, 1}, true},
    {"no loop extension plays once", Frames({Timed(0, 5), Timed(1, 5)}, false), true, 100, {60}, {0, 1}, true},
    {"speed 200 halves the waits", Frames({Timed(0, 10), Timed(1, 20), Timed(2, 10)}, false), true, 200,
     {60, 120}, {0, 1, 2}, true},
    {"speed 50 doubles the waits", Frames({Timed(0, 10), Timed(1, 20), Timed(2, 10)}, false), true, 50,
     {240, 480}, {0, 1, 2}, true},
    {"speed 0 shows the first frame until stopped", Frames({Timed(0, 10), Timed(1, 10)}, true), true, 0, {}, {0},
     false},
    {"speed 0 waits 12 s when blocking", Frames({Timed(0, 10), Timed(1, 10)}, false), false, 0, {12000}, {0, 1},
     true},
};

// Google Test uses this overload to name a failing case by its Name instead of dumping the
// struct's bytes.
void PrintTo(const TTimingCase& c, std::ostream* os) { *os << c.Name; }

class TPainterTiming : public ::testing::TestWithParam<TTimingCase> {};

TEST_P(TPainterTiming, FramesStartAfterTheirDelays) {
    const TTimingCase& c = GetParam();
    TManualEventLoop loop;
    TGIFImage image;
    LoadGif(image, c.Gif);
    image.SetPaintSpeed(c.Speed);
    TEventLog log;
    log.Attach(image, loop);
    auto target = Surface(2, 2, Grey);
    // The painter writes itself into owner and clears it when it ends. Starting from null lets the
    // test tell "never set" from "set and cleared".
    TGIFPainter* owner = nullptr;
    TGIFPaintFlags flags = image.PaintFlags();
    // The cast back to TGIFPaintFlags is needed because ~ on the flag turns it into a plain
    // integer.
    if (!c.Threaded) flags &= TGIFPaintFlags(~gpThreaded);
    TGIFPainter* painter = image.StartPainter(&owner, target->Canvas(), flags, TRect{0, 0, 2, 2});
    // Two more frame starts than expected are watched. An ended case would show extra frames in
    // them if the run went on too long. AdvanceToNextTimer below zero means no timer is left, for
    // example at speed 0.
    if (c.Threaded) {
        ASSERT_NE(painter, nullptr);
        EXPECT_EQ(owner, painter);
        painter->Start();
        // Watch until the run ends, no timer is left, or enough frames went by.
        while (log.Count("start") < c.Shown.size() + 2 && log.Count("end") == 0)
            if (loop.AdvanceToNextTimer() < 0) break;
    } else {
        // A blocking run has already played and finished inside StartPainter, so all the events
        // are in the log by now.
        EXPECT_EQ(painter, nullptr);
    }
    std::vector<int32_t> shown = log.FramesShown();
    std::vector<uint32_t> gaps = Gaps(log.FrameStarts());
    // A run that never ends is cut to the expected length, because the watch may have seen one or
    // two frames more than the case lists.
    if (!c.Ended) {
        shown.resize(std::min(shown.size(), c.Shown.size()));
        gaps.resize(std::min(gaps.size(), c.Gaps.size()));
    }
    EXPECT_EQ(shown, c.Shown);
    EXPECT_EQ(gaps, c.Gaps);
    // Each of the three checks ties one sign of a finished run (the end event, the image's painter
    // list, the owner pointer) to the same flag, so they must all agree.
    EXPECT_EQ(log.Count("end") == 1, c.Ended);
    EXPECT_EQ(image.Painters().empty(), c.Ended);
    EXPECT_EQ(owner == nullptr, c.Ended);
    if (!c.Ended) {
        // Stopping from outside must empty the list and clear owner at once. The final check then
        // asks that no timer outlives the painter.
        image.StopPainters();
        EXPECT_TRUE(image.Painters().empty());
        EXPECT_EQ(owner, nullptr);
    }
    EXPECT_EQ(loop.PendingTimers(), 0u);
}

// The generator turns each case name into the test's name. Characters other than letters and
// digits become '_' because Google Test accepts only those in names.
INSTANTIATE_TEST_SUITE_P(Cases, TPainterTiming, ::testing::ValuesIn(TimingCases),
                         [](const ::testing::TestParamInfo<TTimingCase>& info) {
                             std::string name = info.param.Name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Half of what a frame overran comes off the next wait: 10 ms spent after
// each frame make the 120 ms waits 115 ms, a frame every 125 ms.
TEST(GIFPainter, HalfTheOverrunComesOffTheNextWait) {
    TManualEventLoop loop;
    TGIFImage image;
    LoadGif(image, Frames({Timed(0, 10), Timed(1, 10), Timed(2, 10), Timed(3, 10)}, false));
    TEventLog log;
    log.Attach(image, loop);
    // Replaces the log's own "done" recorder. It records the event itself, then spends 10 ms of
    // clock time, which the painter sees as time its frame overran.
    image.OnFrameDone = [&](TGIFPainter* p) {
        log.Entries.push_back({"done", p->FrameIndex(), loop.TickCount()});
        loop.Sleep(10);
    };
    auto target = Surface(2, 2, Grey);
    TGIFPainter* painter = image.StartPainter(nullptr, target->Canvas(), image.PaintFlags(), TRect{0, 0, 2, 2});
    ASSERT_NE(painter, nullptr);
    painter->Start();
    // An empty body: the loop only fires timers until none is left, which means the run has ended.
    while (loop.AdvanceToNextTimer() >= 0) {
    }
    // Each wait of 120 ms becomes 115 ms, because half of the 10 ms overrun comes off it. Add the
    // 10 ms spent in the handler and every frame starts 125 ms after the last.
    EXPECT_EQ(Gaps(log.FrameStarts()), (std::vector<uint32_t>{125, 125, 125}));

    // A timer that fires late: the next wait is shortened by half the delay.
    TGIFImage late;
    LoadGif(late, Frames({Timed(0, 10), Timed(1, 10), Timed(2, 10)}, false));
    TEventLog lateLog;
    lateLog.Attach(late, loop);
    TGIFPainter* p = late.StartPainter(nullptr, target->Canvas(), late.PaintFlags(), TRect{0, 0, 2, 2});
    // The second image shares the loop and the target with the first. By now the first has ended,
    // so only its timers run.
    p->Start();
    // Advancing by 0 ms runs only work that is due now, which paints frame 0 and leaves the 120 ms
    // timer for frame 1 pending.
    loop.Advance(0);     // frame 0
    loop.Sleep(160);     // the loop was busy elsewhere: frame 1 comes 40 ms late
    loop.ProcessMessages();
    while (loop.AdvanceToNextTimer() >= 0) {
    }
    // Frame 1 fires at 160 ms instead of 120, 40 ms late. The next wait is 120 minus 20, so frame
    // 2 starts 100 ms after frame 1.
    EXPECT_EQ(Gaps(lateLog.FrameStarts()), (std::vector<uint32_t>{160, 100}));
}

TEST(GIFPainter, KeepsTimeAcrossTheClockWrappingAround) {
    // The clock starts 256 ms before the 32-bit tick count wraps. The three 120 ms waits cross
    // zero, and the painter must still measure them as 120.
    TManualEventLoop loop(0xFFFFFF00u);
    TGIFImage image;
    LoadGif(image, Frames({Timed(0, 10), Timed(1, 10), Timed(2, 10), Timed(3, 10)}, false));
    TEventLog log;
    log.Attach(image, loop);
    auto target = Surface(2, 2, Grey);
    image.StartPainter(nullptr, target->Canvas(), image.PaintFlags(), TRect{0, 0, 2, 2})->Start();
    while (loop.AdvanceToNextTimer() >= 0) {
    }
    EXPECT_EQ(Gaps(log.FrameStarts()), (std::vector<uint32_t>{120, 120, 120}));
}

TEST(GIFPainter, BuildsTheNextFrameBitmapBeforeWaiting) {
    TManualEventLoop loop;
    TGIFImage image;
    LoadGif(image, Frames({Timed(0, 10), Timed(1, 10), Timed(2, 10)}, false));
    auto target = Surface(2, 2, Grey);
    image.StartPainter(nullptr, target->Canvas(), image.PaintFlags(), TRect{0, 0, 2, 2})->Start();
    // Only work due now runs. Frame 0 is painted, and the painter then builds frame 1's bitmap
    // before it arms the timer.
    loop.Advance(0);
    // Frame 0 painted; the painter waits for frame 1, whose bitmap exists.
    EXPECT_NE(image.SubImages().SubImage(1)->FrameBitmapCache(), nullptr);
    // Frame 2's bitmap is built only while the painter waits for frame 2, not ahead of time.
    EXPECT_EQ(image.SubImages().SubImage(2)->FrameBitmapCache(), nullptr);
    EXPECT_EQ(loop.PendingTimers(), 1u);
    image.StopPainters();
}

TEST(GIFPainter, BlockingPainterSleepsInSlicesOfAtMost100Ms) {
    TManualEventLoop loop;
    TGIFImage image;
    LoadGif(image, Frames({Timed(0, 25), Timed(1, 25)}, false));
    int processed = 0;
    loop.OnProcessMessages = [&] { ++processed; };
    auto target = Surface(2, 2, Grey);
    // Clearing gpThreaded makes StartPainter play the whole run before it returns. Its waits
    // become loop.Sleep calls, logged in loop.Sleeps.
    const TGIFPaintFlags flags = TGIFPaintFlags(image.PaintFlags() & ~gpThreaded);
    EXPECT_EQ(image.StartPainter(nullptr, target->Canvas(), flags, TRect{0, 0, 2, 2}), nullptr);
    // 1 unit before frame 0 (12 ms), 25 units before frame 1 (300 ms).
    EXPECT_EQ(loop.Sleeps, (std::vector<uint32_t>{12, 100, 100, 100}));
    // Messages are processed once per sleep slice, four slices in all. This is how a blocking
    // painter keeps the program responsive while it waits.
    EXPECT_EQ(processed, 4);
    EXPECT_TRUE(image.Painters().empty());
    EXPECT_EQ(PixelsOf(*target), std::vector<TColor>(4, Green));
}

TEST(GIFPainter, EventsComeInRunPassFrameOrder) {
    TManualEventLoop loop;
    TGIFImage image;
    LoadGif(image, Frames({Timed(0, 5), Timed(1, 5)}, true, 2));
    TEventLog log;
    log.Attach(image, loop);
    auto target = Surface(2, 2, Grey);
    image.StartPainter(nullptr, target->Canvas(), image.PaintFlags(), TRect{0, 0, 2, 2})->Start();
    while (loop.AdvanceToNextTimer() >= 0) {
    }
    std::vector<std::string> events;
    for (const auto& e : log.Entries) events.push_back(e.Event + std::to_string(e.Frame));
    // With loop count 2 the second pass is announced by "pass". The first pass is announced by
    // "run" alone, and a single "end" follows the last frame.
    EXPECT_EQ(events, (std::vector<std::string>{"run0", "start0", "done0", "start1", "done1", "pass0", "start0",
                                                "done0", "start1", "done1", "end-1"}));
}

TEST(GIFPainter, LoopExtensionOnALaterFrameRepeatsFromThere) {
    TManualEventLoop loop;
    TGIFImage image;
    LoadGif(image, Frames({Timed(0, 5), Timed(1, 5), Timed(2, 5)}, false));
    // A loop count of 2 carried by frame 1.
    auto* ext = new TGIFAppExtNSLoop(image.SubImages().SubImage(1));
    ext->LoopCount = 2;
    image.SubImages().SubImage(1)->ExtensionList().Add(ext);
    TEventLog log;
    log.Attach(image, loop);
    auto target = Surface(2, 2, Grey);
    image.StartPainter(nullptr, target->Canvas(), image.PaintFlags(), TRect{0, 0, 2, 2})->Start();
    while (loop.AdvanceToNextTimer() >= 0) {
    }
    // After the first pass the painter repeats from frame 1, the frame that carries the extension.
    // So with count 2 frames 1 and 2 are played twice and frame 0 once.
    EXPECT_EQ(log.FramesShown(), (std::vector<int32_t>{0, 1, 2, 1, 2}));
}

TEST(GIFPainter, RepeatForeverIgnoresTheLoopCount) {
    TManualEventLoop loop;
    TGIFImage image;
    LoadGif(image, Frames({Timed(0, 5), Timed(1, 5)}, true, 1));
    TEventLog log;
    log.Attach(image, loop);
    auto target = Surface(2, 2, Grey);
    // gpRepeatForever keeps repeating although the loop count of 1 would end the run.
    const TGIFPaintFlags flags = TGIFPaintFlags(image.PaintFlags() | gpRepeatForever);
    image.StartPainter(nullptr, target->Canvas(), flags, TRect{0, 0, 2, 2})->Start();
    // Ten timer firings take the run through five passes of two frames. A run that honoured the
    // count would have ended by then.
    for (int i = 0; i < 10; ++i) loop.AdvanceToNextTimer();
    EXPECT_EQ(log.Count("end"), 0u);
    // At least 10 and not exactly 10, because the first frame starts before any timer fires.
    EXPECT_GE(log.Count("start"), 10u);
    image.StopPainters();
    EXPECT_EQ(loop.PendingTimers(), 0u);
}

TEST(GIFPainter, EmptyFrameInTheMiddleEndsThePass) {
    TManualEventLoop loop;
    TGIFImage image;
    LoadGif(image, Frames({Timed(0, 5), Timed(1, 5), Timed(2, 5), Timed(3, 5)}, true, 0));
    // Frame 2 gets a size of 0 x 0 after loading. The pass stops there, so frame 3 is never
    // reached and the animation shows 0 and 1 only.
    image.SubImages().SubImage(2)->SetSize(0, 0);
    ASSERT_TRUE(image.SubImages().SubImage(2)->IsEmpty());
    TEventLog log;
    log.Attach(image, loop);
    auto target = Surface(2, 2, Grey);
    image.StartPainter(nullptr, target->Canvas(), image.PaintFlags(), TRect{0, 0, 2, 2})->Start();
    for (int i = 0; i < 6; ++i) loop.AdvanceToNextTimer();
    std::vector<int32_t> shown = log.FramesShown();
    // Six starts are enough to show three passes. Entries from any later firing are dropped.
    shown.resize(6);
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 1, 0, 1, 0, 1}));
    image.StopPainters();
}

// A first frame that is empty would make every pass end at once: the run
// ends instead of repeating without a wait.
TEST(GIFPainter, PassWithoutAFrameEndsTheRun) {
    TManualEventLoop loop;
    TGIFImage image;
    LoadGif(image, Frames({Timed(0, 5), Timed(1, 5)}, true, 0));
    // With frame 0 empty, every pass would end before showing any frame. Even with gpRepeatForever
    // the painter must end the run instead of spinning.
    image.SubImages().SubImage(0)->SetSize(0, 0);
    TEventLog log;
    log.Attach(image, loop);
    auto target = Surface(2, 2, Grey);
    const TGIFPaintFlags flags = TGIFPaintFlags(image.PaintFlags() | gpRepeatForever);
    image.StartPainter(nullptr, target->Canvas(), flags, TRect{0, 0, 2, 2})->Start();
    // A single turn of the loop is enough for the painter to see the empty pass and end, without
    // any frame start.
    loop.Advance(0);
    EXPECT_EQ(log.Count("start"), 0u);
    EXPECT_EQ(log.Count("end"), 1u);
    EXPECT_TRUE(image.Painters().empty());
}

TEST(GIFPainter, FrameDoneMayChooseTheNextFrame) {
    TManualEventLoop loop;
    TGIFImage image;
    LoadGif(image, Frames({Timed(0, 5), Timed(1, 5), Timed(2, 5)}, false));
    TEventLog log;
    log.Attach(image, loop);
    int done = 0;
    // SetFrameIndex from the done handler picks the frame that follows. The painter still waits
    // the done frame's delay first.
    image.OnFrameDone = [&](TGIFPainter* p) {
        ++done;
        if (done == 1) p->SetFrameIndex(2);    // skip frame 1
        if (done == 2) p->SetFrameIndex(-5);   // outside the list: the pass ends
    };
    auto target = Surface(2, 2, Grey);
    image.StartPainter(nullptr, target->Canvas(), image.PaintFlags(), TRect{0, 0, 2, 2})->Start();
    while (loop.AdvanceToNextTimer() >= 0) {
    }
    // Frame 1 is skipped by the first change. The second change points outside the frame list,
    // which ends the pass, and with no loop the run ends.
    EXPECT_EQ(log.FramesShown(), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(log.Count("end"), 1u);
}

// ---- what is painted ------------------------------------------------------------

// 6 x 4 screen, background index 1 (green). The frames try every disposal
// path: restore to background, restore to previous after "leave" and after
// "restore", transparency, and a frame drawn straight onto the target.
TGifPlan DisposalGif(uint16_t LoopCount) {
    // Each frame below is given by position, size and palette index, and the 6 x 4 screen holds
    // all of them. SolidFrame's arguments read here as left, top, width, height and index.
    TGifPlan gif;
    gif.Width = 6;
    gif.Height = 4;
    gif.GlobalMap = {Red, Green, Blue, Yellow};
    // Index 1 is Green in the global map. This is why the painter's BackgroundColor is Green when
    // no PaintBackground is set.
    gif.Background = 1;
    gif.LoopCount = LoopCount;
    TGifFramePlan f0 = SolidFrame(0, 0, 6, 4, 0);
    // Disposal 1 leaves the frame in place, 2 restores its area to the background, 3 restores what
    // was there before the frame.
    f0.Disposal = 1;
    // Pixel (0, 0) uses index 3, the transparent index. Whatever lay behind shows through at that
    // corner.
    f0.Pixels[0] = 3;   // one transparent pixel
    f0.Transparent = 3;
    TGifFramePlan f1 = SolidFrame(1, 1, 2, 2, 2);
    // Frame 1 is later restored to the background. With transparency that means the pixels behind
    // the image, otherwise a solid colour.
    f1.Disposal = 2;
    TGifFramePlan f2 = SolidFrame(2, 0, 3, 2, 3);
    f2.Disposal = 3;
    // Index 0 is transparent in this frame, so two of its six pixels keep what frame 1 left.
    f2.Pixels = {3, 0, 3, 2, 2, 0};
    f2.Transparent = 0;
    TGifFramePlan f3 = SolidFrame(0, 3, 2, 1, 2);
    f3.Disposal = 3;
    TGifFramePlan f4 = SolidFrame(4, 2, 2, 2, 3);
    // Disposal 0 is not given, which the painter treats as leaving the frame in place. The local
    // map makes indices 0 and 1 Olive and Blue for this frame alone.
    f4.Disposal = 0;
    // Frame 4 is the only frame with a local colour map. Olive also appears nowhere else except as
    // a PaintBackground in one case.
    f4.LocalMap = {Olive, Blue};
    f4.Pixels = {0, 1, 1, 0};
    TGifFramePlan f5 = SolidFrame(3, 1, 1, 1, 2);
    f5.Disposal = 3;
    TGifFramePlan f6 = SolidFrame(0, 0, 2, 2, 1);
    f6.Disposal = 2;
    TGifFramePlan f7 = SolidFrame(2, 2, 2, 2, 0);
    f7.Disposal = 1;
    gif.Frames = {f0, f1, f2, f3, f4, f5, f6, f7};
    return gif;
}

// What lay behind the image: a different colour in every column.
std::vector<TColor> BehindPixels() {
    std::vector<TColor> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) pixels.push_back(RGBColor(uint8_t(10 * x), uint8_t(200 - 10 * y), 77));
    return pixels;
}

std::unique_ptr<TBitmap> BehindSurface() {
    auto bitmap = Surface(6, 4, clWhite);
    const std::vector<TColor> behind = BehindPixels();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) bitmap->Canvas().SetPixels(x, y, behind[size_t(y) * 6 + size_t(x)]);
    return bitmap;
}

struct TPictureCase {
    const char* Name;
    // False clears gpTransparent. Restored areas then take a solid colour instead of what lay
    // behind.
    bool Transparent;
    // clNone leaves the painter to use the GIF's own background colour.
    TColor PaintBackground;
    // Colour a restored area takes without transparency.
    TColor Expected;
    bool ClearEachPass;
};

// Expected is 0 in the transparent cases. There it is never read, because the restored pixels come
// from BehindPixels instead.
const TPictureCase PictureCases[] = {
    {"transparent restores what lay behind", true, clNone, 0, false},
    {"opaque restores the GIF background colour", false, clNone, Green, false},
    {"opaque restores PaintBackground when set", false, Olive, Olive, false},
    {"clearing each pass restores frame 0's area", true, clNone, 0, true},
};

void PrintTo(const TPictureCase& c, std::ostream* os) { *os << c.Name; }

class TPainterPictures : public ::testing::TestWithParam<TPictureCase> {};

// Two passes through the frames; after every frame the target equals the
// screen composed by the disposal rules.
TEST_P(TPainterPictures, TargetAfterEachFrameIsTheComposedScreen) {
    const TPictureCase& c = GetParam();
    TManualEventLoop loop;
    TGIFImage image;
    LoadGif(image, DisposalGif(2));
    image.SetPaintBackground(c.PaintBackground);
    auto target = BehindSurface();
    std::vector<std::vector<TColor>> painted;
    image.OnFrameDone = [&](TGIFPainter*) { painted.push_back(PixelsOf(*target)); };
    TGIFPaintFlags flags = image.PaintFlags();
    if (!c.Transparent) flags &= TGIFPaintFlags(~gpTransparent);
    if (c.ClearEachPass) flags |= gpClearEachPass;
    TGIFPainter* painter = image.StartPainter(nullptr, target->Canvas(), flags, TRect{0, 0, 6, 4});
    ASSERT_NE(painter, nullptr);
    // Without a PaintBackground the painter takes the GIF's background index 1, which is Green.
    EXPECT_EQ(painter->BackgroundColor(), c.PaintBackground == clNone ? Green : c.PaintBackground);
    painter->Start();
    while (loop.AdvanceToNextTimer() >= 0) {
    }

    const std::vector<TColor> behind = BehindPixels();
    // The restore source for PainterPictures: the pixels behind the image when transparent,
    // otherwise 24 copies of one colour for the 6 x 4 screen.
    const std::vector<TColor> restored = c.Transparent ? behind : std::vector<TColor>(24, c.Expected);
    const int n = image.SubImages().Count();
    std::vector<int> order;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < n; ++i) order.push_back(i);
    std::vector<std::vector<TColor>> expected;
    if (!c.ClearEachPass) {
        // PainterPictures works out, for each step in order, the screen that the disposal rules
        // give. Two passes of n frames make 2n pictures to compare with what OnFrameDone saw.
        expected = PainterPictures(image, order, behind, restored, c.Transparent);
    } else {
        // Frame 0's area (the whole screen) goes back to what lay behind
        // before each pass: each pass is composed afresh.
        std::vector<int> pass(order.begin(), order.begin() + n);
        // Only the first n indices are composed. The clear before each pass makes the second pass
        // start from the same screen, so its pictures are the same n.
        expected = PainterPictures(image, pass, behind, restored, c.Transparent);
        const auto again = expected;
        expected.insert(expected.end(), again.begin(), again.end());
    }
    ASSERT_EQ(painted.size(), expected.size());
    // i % n turns a step number back into a frame number in the failure message. Steps 8 and 0
    // both report frame 0.
    for (size_t i = 0; i < painted.size(); ++i) EXPECT_EQ(painted[i], expected[i]) << "frame " << i % size_t(n);
}

INSTANTIATE_TEST_SUITE_P(Cases, TPainterPictures, ::testing::ValuesIn(PictureCases),
                         [](const ::testing::TestParamInfo<TPictureCase>& info) {
                             std::string name = info.param.Name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(GIFPainter, WithoutRestoringFramesFramesPileUpOnTheTarget) {
    TManualEventLoop loop;
    TGIFImage image;
    TGifPlan gif = DisposalGif(1);
    gif.Loop = false;
    // With every frame set to disposal 1, nothing ever needs restoring. The target ends as all
    // frames drawn over each other.
    for (TGifFramePlan& f : gif.Frames) f.Disposal = 1;
    LoadGif(image, gif);
    auto target = BehindSurface();
    std::vector<std::vector<TColor>> painted;
    image.OnFrameDone = [&](TGIFPainter*) { painted.push_back(PixelsOf(*target)); };
    TGIFPainter* painter = image.StartPainter(nullptr, target->Canvas(), image.PaintFlags(), TRect{0, 0, 6, 4});
    // No frame restores, so the painter makes no composite bitmap and draws straight onto the
    // target.
    EXPECT_EQ(painter->Composite(), nullptr);
    painter->Start();
    while (loop.AdvanceToNextTimer() >= 0) {
    }
    std::vector<int> order;
    for (int i = 0; i < image.SubImages().Count(); ++i) order.push_back(i);
    // BehindPixels is passed for both the background and the restore source. Since nothing is
    // restored, only the transparent pixel of frame 0 shows the background.
    EXPECT_EQ(painted, PainterPictures(image, order, BehindPixels(), BehindPixels(), true));
}

struct TBitmapsCase {
    const char* Name;
    std::vector<uint8_t> Disposals;
    TGIFPaintFlags Extra;
    bool Transparent;
    bool Composite, Underlay;
};

// A composite and a scratch bitmap appear once any frame restores, or when each pass is cleared.
// The underlay, which keeps what lay behind, is needed only when background restores are
// transparent or when each pass is cleared.
const TBitmapsCase BitmapsCases[] = {
    {"leave only", {0, 1, 1}, 0, true, false, false},
    {"restore previous", {1, 3, 1}, 0, true, true, false},
    {"restore background, transparent", {1, 2, 1}, 0, true, true, true},
    {"restore background, opaque", {1, 2, 1}, 0, false, true, false},
    {"clear each pass", {1, 1, 1}, gpClearEachPass, true, true, true},
};

TEST(GIFPainter, MakesWorkBitmapsOnlyForFramesThatRestore) {
    TManualEventLoop loop;
    for (const TBitmapsCase& c : BitmapsCases) {
        SCOPED_TRACE(c.Name);
        TGIFImage image;
        std::vector<TGifFramePlan> frames;
        for (uint8_t d : c.Disposals) {
            frames.push_back(Timed(uint8_t(frames.size()), 5));
            frames.back().Disposal = d;
        }
        LoadGif(image, Frames(frames, false));
        auto target = Surface(4, 3, Grey);
        TGIFPaintFlags flags = TGIFPaintFlags(image.PaintFlags() | c.Extra);
        if (!c.Transparent) flags &= TGIFPaintFlags(~gpTransparent);
        TGIFPainter* painter = image.StartPainter(nullptr, target->Canvas(), flags, TRect{1, 1, 4, 3});
        ASSERT_NE(painter, nullptr);
        // Composite and Scratch are expected to come and go together, so both are checked against
        // the same flag.
        EXPECT_EQ(painter->Composite() != nullptr, c.Composite);
        EXPECT_EQ(painter->Scratch() != nullptr, c.Composite);
        EXPECT_EQ(painter->Underlay() != nullptr, c.Underlay);
        if (painter->Composite()) {
            // The work bitmaps take the size of the target rectangle {1, 1, 4, 3}, which is 3 x 2.
            // This differs from the image's 2 x 2.
            EXPECT_EQ(painter->Composite()->Width(), 3);
            EXPECT_EQ(painter->Composite()->Height(), 2);
        }
        image.StopPainters();
    }
}

TEST(GIFPainter, DisposalFourToSevenIsNotDrawn) {
    TManualEventLoop loop;
    TGIFImage image;
    // Frame 1 uses index 2 (Blue) and frame 2 index 1 (Green). Frame 1's disposal 5 is outside the
    // defined values 0 to 3.
    TGifFramePlan f0 = Timed(0, 5), f1 = Timed(2, 5), f2 = Timed(1, 5);
    f0.Disposal = 2;
    f1.Disposal = 5;
    LoadGif(image, Frames({f0, f1, f2}, false));
    auto target = Surface(2, 2, Grey);
    std::vector<std::vector<TColor>> painted;
    image.OnFrameDone = [&](TGIFPainter* p) {
        painted.push_back(PixelsOf(*target));
        // Even the frame that is not drawn counts as painted, so HasPainted is true after every
        // frame.
        EXPECT_TRUE(p->HasPainted());
    };
    image.StartPainter(nullptr, target->Canvas(), image.PaintFlags(), TRect{0, 0, 2, 2})->Start();
    while (loop.AdvanceToNextTimer() >= 0) {
    }
    ASSERT_EQ(painted.size(), 3u);
    EXPECT_EQ(painted[0], std::vector<TColor>(4, Red));
    // Blue never appears: the frame with disposal 5 leaves the target as frame 0 left it.
    EXPECT_EQ(painted[1], std::vector<TColor>(4, Red));    // not drawn: the picture stays
    EXPECT_EQ(painted[2], std::vector<TColor>(4, Green));
}

TEST(GIFPainter, TiledPainterFillsEveryCellAndRestoresEveryTile) {
    TManualEventLoop loop;
    TGIFImage image;
    TGifPlan gif;
    gif.Width = 3;
    gif.Height = 2;
    gif.GlobalMap = {Red, Green, Blue, Yellow};
    // Index 3 is Yellow. Since the painter below runs without transparency, frame 1's restored
    // tiles turn Yellow.
    gif.Background = 3;
    gif.Loop = false;
    TGifFramePlan f0 = SolidFrame(0, 0, 3, 2, 0), f1 = SolidFrame(1, 0, 1, 1, 2), f2 = SolidFrame(0, 1, 1, 1, 1);
    f1.Disposal = 2;
    gif.Frames = {f0, f1, f2};
    LoadGif(image, gif);
    auto target = Surface(7, 4, Grey);
    std::vector<std::vector<TColor>> painted;
    image.OnFrameDone = [&](TGIFPainter*) { painted.push_back(PixelsOf(*target)); };
    // Tiling repeats the 3 x 2 screen across the 7 x 4 target: cells start at x 0, 3 and 6 and at
    // y 0 and 2.
    const TGIFPaintFlags flags = TGIFPaintFlags((image.PaintFlags() | gpTile) & ~gpTransparent);
    image.StartPainter(nullptr, target->Canvas(), flags, TRect{0, 0, 7, 4})->Start();
    while (loop.AdvanceToNextTimer() >= 0) {
    }
    ASSERT_EQ(painted.size(), 3u);
    // PixelsOf gives the 7 x 4 target row-major, so (x, y) is at y * 7 + x.
    auto at = [](const std::vector<TColor>& p, int x, int y) { return p[size_t(y) * 7 + size_t(x)]; };
    // Frame 0 in every cell (the last column only partly).
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(at(painted[0], x, y), Red) << x << "," << y;
    // Frame 1 at (1, 0) of every cell.
    for (int x : {1, 4}) {
        EXPECT_EQ(at(painted[1], x, 0), Blue);
        EXPECT_EQ(at(painted[1], x, 2), Blue);
    }
    // Its tiles went back to the background colour; frame 2 in every cell.
    for (int x : {1, 4}) {
        EXPECT_EQ(at(painted[2], x, 0), Yellow);
        EXPECT_EQ(at(painted[2], x, 2), Yellow);
    }
    // Frame 2 sits at (0, 1) of each cell. That is columns 0, 3 and 6, the last cell's only column
    // inside the target, and rows 1 and 3.
    for (int x : {0, 3, 6}) {
        EXPECT_EQ(at(painted[2], x, 1), Green);
        EXPECT_EQ(at(painted[2], x, 3), Green);
    }
}

// ---- Draw and the paint bitmap ------------------------------------------------

TEST(GIFPainter, DrawAnimatesThePaintBitmapAndShowsIt) {
    TManualEventLoop loop;
    TGIFImage image;
    LoadGif(image, DisposalGif(0));
    int changes = 0;
    // OnChange fires each time the paint bitmap takes a new frame. The loop below uses it to prove
    // every step was announced.
    image.OnChange = [&](TPersistent*) { ++changes; };
    auto screen = BehindSurface();
    // Draw with animation on makes a paint bitmap of the image's size and a canvas painter that
    // animates it. Then it copies the bitmap to the screen.
    image.Draw(screen->Canvas(), TRect{0, 0, 6, 4});
    ASSERT_NE(image.PaintBitmap(), nullptr);
    ASSERT_NE(image.CanvasPainter(), nullptr);
    EXPECT_EQ(image.Painters().size(), 1u);
    EXPECT_TRUE(image.CanvasPainter()->HasPainted());
    EXPECT_GT(changes, 0);

    std::vector<int> order;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < image.SubImages().Count(); ++i) order.push_back(i);
    const auto expected = PainterPictures(image, order, BehindPixels(), BehindPixels(), true);
    // Frame 0 is painted before Draw returns, and Draw shows it.
    EXPECT_EQ(PixelsOf(*image.PaintBitmap()), expected[0]);
    EXPECT_EQ(PixelsOf(*screen), expected[0]);
    for (size_t i = 1; i < expected.size(); ++i) {
        const int before = changes;
        ASSERT_GE(loop.AdvanceToNextTimer(), 0);
        EXPECT_GT(changes, before);
        EXPECT_EQ(PixelsOf(*image.PaintBitmap()), expected[i]) << "step " << i;
        // Drawing again copies the paint bitmap; the painter goes on.
        auto other = Surface(6, 4, clBlack);
        TGIFPainter* painter = image.CanvasPainter();
        image.Draw(other->Canvas(), TRect{0, 0, 6, 4});
        EXPECT_EQ(image.CanvasPainter(), painter);
        EXPECT_EQ(PixelsOf(*other), expected[i]);
    }
    image.StopPainters();
    // StopPainters also frees the paint bitmap that the canvas painter drew into.
    EXPECT_EQ(image.PaintBitmap(), nullptr);
    EXPECT_EQ(image.CanvasPainter(), nullptr);
    EXPECT_EQ(loop.PendingTimers(), 0u);
}

TEST(GIFPainter, LastFrameStaysAfterTheRun) {
    TManualEventLoop loop;
    TGIFImage image;
    LoadGif(image, Frames({Timed(0, 5), Timed(1, 5), Timed(2, 5)}, false));
    auto screen = Surface(2, 2, Grey);
    image.Draw(screen->Canvas(), TRect{0, 0, 2, 2});
    while (loop.AdvanceToNextTimer() >= 0) {
    }
    EXPECT_EQ(image.CanvasPainter(), nullptr);
    EXPECT_TRUE(image.Painters().empty());
    // The paint bitmap outlives the ended painter, so a later Draw can show the last frame.
    ASSERT_NE(image.PaintBitmap(), nullptr);
    auto again = Surface(2, 2, Grey);
    image.Draw(again->Canvas(), TRect{0, 0, 2, 2});
    // Blue is frame 2, the last frame. No new painter starts, because the paint bitmap already
    // holds the final picture.
    EXPECT_EQ(PixelsOf(*again), std::vector<TColor>(4, Blue));
    EXPECT_TRUE(image.Painters().empty());
}

TEST(GIFPainter, DrawStretchesAndTilesThePaintBitmap) {
    TManualEventLoop loop;
    TGIFImage image;
    LoadGif(image, Frames({Timed(0, 5), Timed(1, 5)}, false));
    auto large = Surface(4, 4, Grey);
    image.Draw(large->Canvas(), TRect{0, 0, 4, 4});
    // The paint bitmap keeps the image's 2 x 2 size while the 4 x 4 rectangle gets a stretched
    // copy.
    EXPECT_EQ(image.PaintBitmap()->Width(), 2);
    EXPECT_EQ(PixelsOf(*large), std::vector<TColor>(16, Red));

    TGIFImage tiled;
    LoadGif(tiled, Frames({Timed(0, 5), Timed(1, 5)}, false));
    tiled.SetPaintFlags(TGIFPaintFlags(tiled.PaintFlags() | gpTile));
    auto wide = Surface(5, 3, Grey);
    // The rectangle is 3 wide and 3 tall from (1, 0). Tiles start at x 1 and 3 and at y 0 and 2,
    // and the ones at 3 and 2 cover past the right edge and the surface's bottom.
    tiled.Draw(wide->Canvas(), TRect{1, 0, 4, 3});
    const std::vector<TColor> pixels = PixelsOf(*wide);
    // Tiles of 2 x 2 from (1, 0) while they start inside the rectangle; the
    // last ones pass its edges.
    for (int y = 0; y < 3; ++y) {
        // Column 0 lies left of the rectangle and keeps its Grey fill.
        EXPECT_EQ(pixels[size_t(y) * 5], Grey);
        for (int x = 1; x < 5; ++x) EXPECT_EQ(pixels[size_t(y) * 5 + size_t(x)], Red) << x << "," << y;
    }
}

TEST(GIFPainter, SingleFrameOrNoAnimationIsDrawnWithoutAPainter) {
    TManualEventLoop loop;
    TGIFImage single;
    // Timed(2, ...) draws index 2, Blue. With one frame there is nothing to animate, so Draw
    // paints it directly.
    LoadGif(single, Frames({Timed(2, 5)}, true));
    auto screen = Surface(2, 2, Grey);
    single.Draw(screen->Canvas(), TRect{0, 0, 2, 2});
    EXPECT_EQ(PixelsOf(*screen), std::vector<TColor>(4, Blue));
    EXPECT_TRUE(single.Painters().empty());
    EXPECT_EQ(single.PaintBitmap(), nullptr);
    EXPECT_EQ(loop.PendingTimers(), 0u);

    TGIFImage still;
    LoadGif(still, Frames({Timed(1, 5), Timed(2, 5)}, true));
    // Without gpAnimate, Draw shows frame 0 alone (index 1, Green) and starts no painter.
    still.SetPaintFlags(TGIFPaintFlags(still.PaintFlags() & ~gpAnimate));
    still.Draw(screen->Canvas(), TRect{0, 0, 2, 2});
    EXPECT_EQ(PixelsOf(*screen), std::vector<TColor>(4, Green));
    EXPECT_TRUE(still.Painters().empty());

    // A single-frame painter plays once on the calling thread.
    TGIFPainter* owner = reinterpret_cast<TGIFPainter*>(&loop);
    EXPECT_EQ(single.StartPainter(&owner, screen->Canvas(), single.PaintFlags(), TRect{0, 0, 2, 2}), nullptr);
    // The single frame played on the calling thread, so StartPainter returned null and left no
    // painter in owner.
    EXPECT_EQ(owner, nullptr);
    EXPECT_TRUE(single.Painters().empty());
}

TEST(GIFPainter, NothingStartsForAnEmptyImageOrRectangle) {
    TManualEventLoop loop;
    // A default-constructed image has no frames. Draw must leave the Grey screen as it is.
    TGIFImage empty;
    auto screen = Surface(2, 2, Grey);
    empty.Draw(screen->Canvas(), TRect{0, 0, 2, 2});
    TGIFPainter* owner = reinterpret_cast<TGIFPainter*>(&loop);
    EXPECT_EQ(empty.StartPainter(&owner, screen->Canvas(), empty.PaintFlags(), TRect{0, 0, 2, 2}), nullptr);
    EXPECT_EQ(owner, nullptr);

    TGIFImage image;
    LoadGif(image, Frames({Timed(0, 5), Timed(1, 5)}, false));
    owner = reinterpret_cast<TGIFPainter*>(&loop);
    // The rectangle from x 1 to x 1 is zero wide. Nothing starts, and owner is still reset.
    EXPECT_EQ(image.StartPainter(&owner, screen->Canvas(), image.PaintFlags(), TRect{1, 1, 1, 2}), nullptr);
    EXPECT_EQ(owner, nullptr);
    EXPECT_TRUE(image.Painters().empty());
    EXPECT_EQ(PixelsOf(*screen), std::vector<TColor>(4, Grey));
}

// A logical screen of 0 x 0 maps every frame to nothing: nothing is drawn,
// tiled or not, and nothing divides by zero.
TEST(GIFPainter, ZeroSizedScreenDrawsNothing) {
    TManualEventLoop loop;
    for (TGIFPaintFlags extra : {TGIFPaintFlags(0), gpTile}) {
        TGIFImage image;
        LoadGif(image, Frames({Timed(0, 5), Timed(1, 5)}, false));
        // Only the header's screen size is zeroed after loading. The frames keep their 2 x 2 size
        // but map onto a screen of no area.
        image.Header().LogicalScreenWidth = 0;
        image.Header().LogicalScreenHeight = 0;
        image.SetPaintFlags(TGIFPaintFlags(image.PaintFlags() | extra));
        auto screen = Surface(3, 3, Grey);
        image.Draw(screen->Canvas(), TRect{0, 0, 3, 3});
        // Both Draw's direct path and the painter path must leave every pixel Grey, with gpTile
        // too. Tiling by a zero-sized cell would otherwise divide by zero.
        EXPECT_EQ(PixelsOf(*screen), std::vector<TColor>(9, Grey));
        EXPECT_TRUE(image.Painters().empty());
        TGIFPainter* painter = image.StartPainter(nullptr, screen->Canvas(), image.PaintFlags(), TRect{0, 0, 3, 3});
        // A painter is still made for an explicit StartPainter and runs its timers. It just has no
        // area to paint.
        ASSERT_NE(painter, nullptr);
        painter->Start();
        for (int i = 0; i < 3; ++i) loop.AdvanceToNextTimer();
        EXPECT_EQ(PixelsOf(*screen), std::vector<TColor>(9, Grey));
        image.StopPainters();

        TGIFImage single;
        LoadGif(single, Frames({Timed(0, 5)}, false));
        single.Header().LogicalScreenWidth = 0;
        single.Header().LogicalScreenHeight = 0;
        single.SetPaintFlags(TGIFPaintFlags(single.PaintFlags() | extra));
        single.Draw(screen->Canvas(), TRect{0, 0, 3, 3});
        EXPECT_EQ(PixelsOf(*screen), std::vector<TColor>(9, Grey));
    }
}

TEST(GIFPainter, BlockingDrawPlaysTheWholeAnimationFirst) {
    TManualEventLoop loop;
    TGIFImage image;
    LoadGif(image, Frames({Timed(0, 5), Timed(1, 5), Timed(2, 5)}, false));
    image.SetPaintFlags(TGIFPaintFlags(image.PaintFlags() & ~gpThreaded));
    auto screen = Surface(2, 2, Grey);
    image.Draw(screen->Canvas(), TRect{0, 0, 2, 2});
    EXPECT_EQ(PixelsOf(*screen), std::vector<TColor>(4, Blue));
    // The manual clock starts at 1000. The blocking run waits 12 ms before frame 0 and then 5
    // units (60 ms) after each of frames 0 and 1. It does not wait after the last frame.
    EXPECT_EQ(loop.TickCount(), 1000u + 12 + 60 + 60);
    EXPECT_TRUE(image.Painters().empty());
    // InDraw is false again once the blocking Draw returns, even though the whole run played
    // inside it.
    EXPECT_FALSE(image.InDraw());
}

// ---- stopping ---------------------------------------------------------------

TEST(GIFPainter, SpeedZeroWaitsWithoutATimerUntilStopped) {
    TManualEventLoop loop;
    TGIFImage image;
    LoadGif(image, Frames({Timed(0, 5), Timed(1, 5)}, true));
    image.SetPaintSpeed(0);
    TEventLog log;
    log.Attach(image, loop);
    auto target = Surface(2, 2, Grey);
    TGIFPainter* owner = nullptr;
    TGIFPainter* painter = image.StartPainter(&owner, target->Canvas(), image.PaintFlags(), TRect{0, 0, 2, 2});
    painter->Start();
    // Frame 0 is painted on this turn. At speed 0 the painter then sets no timer.
    loop.Advance(0);
    EXPECT_EQ(loop.PendingTimers(), 0u);
    // A CurrentWait of -1 marks a wait with no end. Only a Stop can move the painter on.
    EXPECT_EQ(painter->CurrentWait(), -1);
    loop.Advance(100000);
    EXPECT_EQ(log.Count("start"), 1u);
    // Stop does not end the painter at once. It stays registered in owner until the loop's next
    // turn.
    painter->Stop();
    EXPECT_EQ(owner, painter);
    // This turn lets the stopped painter finish. owner is cleared and the painter leaves the
    // image's list.
    loop.Advance(0);
    EXPECT_EQ(owner, nullptr);
    EXPECT_TRUE(image.Painters().empty());
    // A stopped painter raises nothing more, not even the run's end.
    EXPECT_EQ(log.Count("end"), 0u);
    EXPECT_EQ(PixelsOf(*target), std::vector<TColor>(4, Red));
}

TEST(GIFPainter, ClearingOrDestroyingTheImageStopsItsPainters) {
    TManualEventLoop loop;
    auto image = std::make_unique<TGIFImage>();
    LoadGif(*image, Frames({Timed(0, 5), Timed(1, 5)}, true));
    auto screen = Surface(2, 2, Grey);
    image->Draw(screen->Canvas(), TRect{0, 0, 2, 2});
    TGIFPainter* second = image->StartPainter(nullptr, screen->Canvas(), image->PaintFlags(), TRect{0, 0, 2, 2});
    second->Start();
    loop.AdvanceToNextTimer();
    EXPECT_EQ(image->Painters().size(), 2u);
    // Clear stops both the canvas painter started by Draw and the explicitly started one. It frees
    // the paint bitmap and cancels their timers.
    image->Clear();
    EXPECT_TRUE(image->Painters().empty());
    EXPECT_EQ(image->CanvasPainter(), nullptr);
    EXPECT_EQ(image->PaintBitmap(), nullptr);
    EXPECT_EQ(loop.PendingTimers(), 0u);

    LoadGif(*image, Frames({Timed(0, 5), Timed(1, 5)}, true));
    image->Draw(screen->Canvas(), TRect{0, 0, 2, 2});
    image->StartPainter(nullptr, screen->Canvas(), image->PaintFlags(), TRect{0, 0, 2, 2})->Start();
    loop.AdvanceToNextTimer();
    // Destroying the image must cancel the timers of its painters too. Otherwise they would fire
    // into a destroyed image.
    image.reset();
    EXPECT_EQ(loop.PendingTimers(), 0u);
    // Advancing after the reset checks that no callback remains that could reach the freed image.
    loop.Advance(1000);
}

TEST(GIFPainter, ChangesOfTheImageReleaseThePaintBitmap) {
    TManualEventLoop loop;
    TGIFImage image;
    LoadGif(image, Frames({Timed(0, 5), Timed(1, 5)}, true));
    auto screen = Surface(2, 2, Grey);
    image.Draw(screen->Canvas(), TRect{0, 0, 2, 2});
    ASSERT_NE(image.PaintBitmap(), nullptr);
    // Changing the palette frees the paint bitmap at once, since its pixels were made with the old
    // colours.
    image.SetPalette(nullptr);
    EXPECT_EQ(image.PaintBitmap(), nullptr);
    // The old painter paints no more; it ends at the loop's next turn.
    loop.Advance(0);
    EXPECT_TRUE(image.Painters().empty());
    loop.Advance(1000);
    // The next Draw starts afresh.
    image.Draw(screen->Canvas(), TRect{0, 0, 2, 2});
    EXPECT_NE(image.CanvasPainter(), nullptr);
    // Changing the width also frees the paint bitmap. The next Draw makes a new one of the new
    // width, 3.
    image.SetWidth(3);
    image.Draw(screen->Canvas(), TRect{0, 0, 2, 2});
    EXPECT_EQ(image.PaintBitmap()->Width(), 3);
    loop.Advance(1000);
}

// Handlers that stop the painter, clear the image or destroy the target's
// owner in the middle of a frame: the painter ends without touching what
// is gone (AddressSanitizer watches).
TEST(GIFPainter, StoppingFromInsideAFrameIsSafe) {
    TManualEventLoop loop;
    // Each pass of the loop clears the image from a different handler: frame start, change, frame
    // done and run start.
    enum { FromFrameStart, FromChange, FromFrameDone, FromRunStart };
    for (int where : {FromFrameStart, FromChange, FromFrameDone, FromRunStart}) {
        SCOPED_TRACE(where);
        TGIFImage image;
        LoadGif(image, DisposalGif(0));
        int frames = 0;
        bool cleared = false;
        auto clear = [&] {
            // Clears at most once, and only once two frames have started. So the painter is
            // stopped in the middle of a run, not before it begins.
            if (cleared || frames < 2) return;
            cleared = true;
            image.Clear();
        };
        image.OnRunStart = [&](TGIFPainter*) {
            if (where == FromRunStart) {
                // Run start comes before any frame, so frames is forced to 2 to let clear run from
                // this handler.
                frames = 2;
                clear();
            }
        };
        image.OnFrameStart = [&](TGIFPainter*) {
            ++frames;
            if (where == FromFrameStart) clear();
        };
        image.OnChange = [&](TPersistent*) {
            if (where == FromChange) clear();
        };
        image.OnFrameDone = [&](TGIFPainter*) {
            if (where == FromFrameDone) clear();
        };
        auto screen = BehindSurface();
        image.Draw(screen->Canvas(), TRect{0, 0, 6, 4});
        // At most 20 timer firings. A painter that kept running after the clear would leave a
        // timer behind, and the checks below would fail.
        for (int i = 0; i < 20 && loop.AdvanceToNextTimer() >= 0; ++i) {
        }
        EXPECT_TRUE(cleared);
        EXPECT_TRUE(image.Painters().empty());
        EXPECT_EQ(loop.PendingTimers(), 0u);
        EXPECT_EQ(image.PaintBitmap(), nullptr);
    }
}

TEST(GIFPainter, StoppingABlockingPainterFromItsMessagesIsSafe) {
    TManualEventLoop loop;
    // The image is destroyed while its painter sleeps inside Draw.
    auto image = std::make_unique<TGIFImage>();
    LoadGif(*image, Frames({Timed(0, 50), Timed(1, 50), Timed(2, 50)}, false));
    image->SetPaintFlags(TGIFPaintFlags(image->PaintFlags() & ~gpThreaded));
    // Messages are processed during the blocking painter's sleep slices. After 1200 ms one of them
    // destroys the image while its Draw is still running.
    loop.OnProcessMessages = [&] {
        if (loop.TickCount() > 1200) image.reset();
    };
    auto screen = Surface(2, 2, Grey);
    TGIFImage* raw = image.get();
    // Draw is called through a raw pointer because the unique_ptr is reset during the call.
    raw->Draw(screen->Canvas(), TRect{0, 0, 2, 2});
    EXPECT_EQ(image, nullptr);
    // The full run would take 1000 + 12 + 600 + 600 ms: frames of 50 units each wait 600 ms. A
    // smaller time shows the painter stopped once the image was gone.
    EXPECT_LT(loop.TickCount(), 1000u + 12 + 600 + 600);

    // The program ending stops a blocking painter too.
    TGIFImage other;
    LoadGif(other, Frames({Timed(0, 50), Timed(1, 50), Timed(2, 50)}, false));
    // The first message processing sets Quitting. That happens during the 12 ms wait before frame
    // 0, so no frame starts.
    loop.OnProcessMessages = [&] { loop.Quitting = true; };
    auto target = Surface(2, 2, Grey);
    TEventLog log;
    log.Attach(other, loop);
    const TGIFPaintFlags flags = TGIFPaintFlags(other.PaintFlags() & ~gpThreaded);
    // A blocking StartPainter always returns null. Here it returns after the program signals that
    // it is quitting.
    EXPECT_EQ(other.StartPainter(nullptr, target->Canvas(), flags, TRect{0, 0, 2, 2}), nullptr);
    EXPECT_EQ(log.Count("start"), 0u);
    EXPECT_TRUE(other.Painters().empty());
}

TEST(GIFPainter, AnErrorStopsThePainterOnceAndKeepsThePicture) {
    TManualEventLoop loop;
    TGIFImage image;
    LoadGif(image, Frames({Timed(0, 5), Timed(1, 5), Timed(2, 5)}, true));
    // Throws when frame 2 starts. Frames 0 and 1 have been painted by then.
    image.OnFrameStart = [](TGIFPainter* p) {
        if (p->FrameIndex() == 2) throw GIFException("frame lost");
    };
    auto screen = Surface(2, 2, Grey);
    ::testing::internal::CaptureStderr();
    image.Draw(screen->Canvas(), TRect{0, 0, 2, 2});
    TGIFPainter* painter = image.CanvasPainter();
    std::string failure;
    // Set on the painter itself, since Draw made it. It is meant to catch a run end that an ended
    // painter must never raise.
    painter->OnRunEnd = [&](TGIFPainter* p) { failure = p->Failure(); };
    for (int i = 0; i < 5; ++i) loop.AdvanceToNextTimer();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // One line only: the stop message prefix followed by the exception's text.
    EXPECT_EQ(err, std::string(gifmsg::sPainterStopped) + "frame lost\n");
    EXPECT_TRUE(image.Painters().empty());
    EXPECT_EQ(loop.PendingTimers(), 0u);
    EXPECT_EQ(failure, "");  // ended terminated: no run-end notification
    ASSERT_NE(image.PaintBitmap(), nullptr);
    // The paint bitmap keeps the last finished frame, frame 1 in Green.
    EXPECT_EQ(PixelsOf(*image.PaintBitmap()), std::vector<TColor>(4, Green));

    // An error while the next frame's bitmap is built (a progress handler
    // that throws) ends the painter the same way.
    TGIFImage other;
    LoadGif(other, Frames({Timed(0, 5), Timed(1, 5), Timed(2, 5)}, true));
    // Progress is reported while a frame's bitmap is built. Throwing for frame 1 fails the build
    // that follows frame 0's painting.
    other.OnProgress = [](TPersistent* sender, TProgressStage, uint8_t, bool, const TRect&, const std::string&) {
        auto* frame = dynamic_cast<TGIFSubImage*>(sender);
        if (frame && frame->OwnerImage()->SubImages().IndexOf(frame) == 1) throw std::runtime_error("no memory");
    };
    ::testing::internal::CaptureStderr();
    other.Draw(screen->Canvas(), TRect{0, 0, 2, 2});
    loop.Advance(1000);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(gifmsg::sPainterStopped) + "no memory\n");
    EXPECT_TRUE(other.Painters().empty());
    // Frame 0 (Red) was painted before frame 1's bitmap was built, so it stays in the paint
    // bitmap.
    EXPECT_EQ(PixelsOf(*other.PaintBitmap()), std::vector<TColor>(4, Red));
}

TEST(GIFPainter, CopiedImagesTakeFlagsAndBackgroundButNotSpeed) {
    TGIFImage source;
    LoadGif(source, Frames({Timed(0, 5), Timed(1, 5)}, true));
    source.SetPaintSpeed(300);
    source.SetPaintBackground(Olive);
    source.SetPaintFlags(TGIFPaintFlags(source.PaintFlags() | gpTile));
    source.SetPainterPriority(5);
    TGIFImage copy;
    // Assign copies the flags, the background and the priority. The paint speed goes back to the
    // default instead of 300.
    copy.Assign(&source);
    EXPECT_EQ(copy.PaintFlags(), source.PaintFlags());
    EXPECT_EQ(copy.PaintBackground(), Olive);
    EXPECT_EQ(copy.PainterPriority(), 5);
    EXPECT_EQ(copy.PaintSpeed(), GIFImageDefaults().PaintSpeed);
}

TEST(GIFPainter, DefaultsAndFlagBits) {
    TGIFImage image;
    // The defaults are the bits for threaded, transparent, animate, repeat, dither and
    // palette-only dither, as the next line spells out.
    EXPECT_EQ(image.PaintFlags(), 0x060F);
    EXPECT_EQ(image.PaintFlags(), gpThreaded | gpTransparent | gpAnimate | gpRepeat | gpDither | gpDitherPaletteOnly);
    EXPECT_EQ(image.PaintSpeed(), 100);
    EXPECT_EQ(image.PaintBackground(), clNone);
    const TGIFPaintFlags bits[] = {gpThreaded, gpTransparent, gpAnimate, gpRepeat, gpRepeatForever, gpCheckCanvas,
                                   gpPaintOnCanvas, gpClearEachPass, gpTile, gpDither, gpDitherPaletteOnly};
    // Each flag is the bit at its place in the list: gpThreaded is bit 0 and gpDitherPaletteOnly
    // bit 10.
    for (size_t i = 0; i < std::size(bits); ++i) EXPECT_EQ(bits[i], TGIFPaintFlags(1u << i));
}

// With gpPaintOnCanvas the painter animates the canvas itself; Draw on the
// same canvas and rectangle leaves it running, another rectangle restarts it.
TEST(GIFPainter, PaintOnCanvasAnimatesTheCanvasItself) {
    TManualEventLoop loop;
    TGIFImage image;
    LoadGif(image, Frames({Timed(0, 5), Timed(1, 5), Timed(2, 5)}, true));
    image.SetPaintFlags(TGIFPaintFlags(image.PaintFlags() | gpPaintOnCanvas));
    auto screen = Surface(4, 2, Grey);
    // With gpPaintOnCanvas, Draw makes no paint bitmap. The painter draws onto the screen's own
    // canvas.
    image.Draw(screen->Canvas(), TRect{0, 0, 2, 2});
    EXPECT_EQ(image.PaintBitmap(), nullptr);
    TGIFPainter* painter = image.CanvasPainter();
    ASSERT_NE(painter, nullptr);
    EXPECT_EQ(painter->Canvas(), &screen->Canvas());
    loop.Advance(0);
    EXPECT_EQ(screen->Canvas().Pixels(0, 0), Red);
    loop.AdvanceToNextTimer();
    EXPECT_EQ(screen->Canvas().Pixels(1, 1), Green);
    // The same canvas and rectangle leave the running painter in place.
    image.Draw(screen->Canvas(), TRect{0, 0, 2, 2});
    EXPECT_EQ(image.CanvasPainter(), painter);
    // A different rectangle replaces the painter, so the image still has one painter.
    image.Draw(screen->Canvas(), TRect{2, 0, 4, 2});
    EXPECT_NE(image.CanvasPainter(), nullptr);
    EXPECT_EQ(image.Painters().size(), 1u);
    loop.Advance(0);
    // Red at (3, 0) is frame 0 in the new rectangle: the replacement painter starts the animation
    // from the beginning.
    EXPECT_EQ(screen->Canvas().Pixels(3, 0), Red);
    image.StopPainters();
}

}  // namespace
