// Compact movies against the GIF and the default movie, on generated GIFs:
// (a) 320x240, 100 frames of noise with local maps; (b) 640x480, 60 frames of
// a 40x40 ball over a transparent background, disposal 2; (c) one 800x600
// photo-like frame; (d) 1000x1000, small changing sub-rectangles over a still
// background, at 50, 200 and 800 frames (200 is the measured shape).
// Each conversion runs in a child process of its own, so that its peak
// resident size (getrusage ru_maxrss) is its own.
//
//   bench_compact_bench [--keep DIR] [--compact-only]
//
// --compact-only skips the default movies (minutes on the long shapes).
//
// Per file: GIF bytes; "read" = load and composite every frame (the work a
// GIF viewer does); default and compact movies (--compress) in wall seconds,
// bytes and peak MiB.
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/FrameCompositor.h"
#include "bench/ChildRun.h"
#include "app/GifConverter.h"
#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"
#include "movie/FlashMovie.h"
#include "platform/Bitmap.h"
#include "platform/HeapPolicy.h"
#include "tests/support/GifBuilder.h"

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::test;

namespace {

// Xorshift step that advances state in place, so a given seed always yields the same sequence and
// the same generated files.
uint32_t NextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

std::vector<TColor> RandomMap(uint32_t& state) {
    std::vector<TColor> map;
    // Masking keeps 24 bits, giving one random RGB value per entry.
    for (int i = 0; i < 256; ++i) map.push_back(TColor(NextRandom(state) & 0xFFFFFF));
    return map;
}

std::vector<TColor> GreyMap() {
    std::vector<TColor> map;
    for (int i = 0; i < 256; ++i) map.push_back(RGBColor(uint8_t(i), uint8_t(255 - i / 2), uint8_t(i / 3 + 40)));
    return map;
}

TGifFramePlan Photo(uint16_t left, uint16_t top, uint16_t w, uint16_t h, int seed) {
    TGifFramePlan f = SolidFrame(left, top, w, h, 0);
    // The seed is mixed into the starting state, so each patch of SubRects gets different noise,
    // while reruns still give identical files.
    uint32_t state = 0x9E3779B9u ^ uint32_t(seed * 7919 + 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Diagonal gradient. For example, x=400 and y=300 on 800x600 with seed 0 give 80 + 48
            // = 128, and & 255 keeps the result a palette index.
            int v = (x * 160 / std::max<int>(w, 1) + y * 96 / std::max<int>(h, 1) + seed) & 255;
            // About one pixel in four has its lowest bit flipped, which adds noise.
            if ((NextRandom(state) & 3) == 0) v ^= 1;
            f.Pixels[size_t(y) * w + x] = uint8_t(v);
        }
    return f;
}

struct TShape {
    std::string Name;
    TGifPlan Gif;
};

TShape Noise() {
    TShape s{"a-noise", {}};
    s.Gif.Width = 320;
    s.Gif.Height = 240;
    uint32_t state = 12345;
    for (int i = 0; i < 100; ++i) {
        // Every frame covers the whole screen with random indices into its own 256-colour local
        // map, so little carries over between frames.
        TGifFramePlan f = SolidFrame(0, 0, 320, 240, 0);
        f.LocalMap = RandomMap(state);
        for (uint8_t& p : f.Pixels) p = uint8_t(NextRandom(state));
        s.Gif.Frames.push_back(std::move(f));
    }
    return s;
}

TShape Ball() {
    TShape s{"b-ball", {}};
    s.Gif.Width = 640;
    s.Gif.Height = 480;
    s.Gif.GlobalMap = {0xFFFFFF, 0x0000FF, 0x0040C0, 0x00A0FF};
    for (int i = 0; i < 60; ++i) {
        // The positions wrap so that the 40x40 frame stays on the screen: left is at most 599 and
        // top at most 439.
        TGifFramePlan f = SolidFrame(uint16_t(i * 9 % 600), uint16_t(i * 7 % 440), 40, 40, 0);
        f.Transparent = 0;
        // Index 0 is transparent and disposal 2 clears the area after the frame, so only the disc
        // shows and no trail is left.
        f.Disposal = 2;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const int d = (x - 20) * (x - 20) + (y - 20) * (y - 20);
                // d is the squared distance from the centre. Values of 400 or more (radius 20 and
                // beyond) stay transparent, and rings of index 1, 2 and 3 lead towards the middle.
                f.Pixels[size_t(y) * 40 + x] = uint8_t(d >= 400 ? 0 : d > 300 ? 1 : d > 100 ? 2 : 3);
            }
        s.Gif.Frames.push_back(std::move(f));
    }
    return s;
}

TShape Still() {
    TShape s{"c-still", {}};
    s.Gif.Width = 800;
    s.Gif.Height = 600;
    s.Gif.GlobalMap = GreyMap();
    s.Gif.Frames.push_back(Photo(0, 0, 800, 600, 0));
    return s;
}

TShape SubRects(int frames) {
    TShape s{"d-subrects-" + std::to_string(frames), {}};
    s.Gif.Width = 1000;
    s.Gif.Height = 1000;
    s.Gif.GlobalMap = GreyMap();
    // The first frame is a full picture. Every later one is a 24x20 patch with its own seed,
    // placed so that it stays inside the 1000x1000 screen.
    s.Gif.Frames.push_back(Photo(0, 0, 1000, 1000, 0));
    for (int i = 1; i < frames; ++i)
        s.Gif.Frames.push_back(Photo(uint16_t(i * 37 % 960), uint16_t(i * 53 % 960), 24, 20, i * 11));
    return s;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// In the child: "read" loads and composites; "default"/"compact" convert.
int RunOnce(const std::string& what, const std::string& gifFile, const std::string& swfFile) {
    // The clock starts before loading, so "read" includes decoding and the two conversions include
    // the whole Convert, the write included.
    const auto t = std::chrono::steady_clock::now();
    uintmax_t bytes = 0;
    if (what == "read") {
        TGIFImage gif;
        gif.LoadFromFile(gifFile);
        TFrameCompositor compositor(gif, true);
        TBitmap stage;
        // Paints every frame in order into one stage bitmap; the pictures themselves are thrown
        // away.
        for (int i = 0; i < gif.SubImages().Count(); ++i) compositor.Paint(i, stage);
    } else {
        TGifConverterOptions options;
        options.Compressed = true;
        // Both conversions are compressed and differ only in the Compact option.
        options.Compact = what == "compact";
        TGifConverter converter(options);
        if (!converter.Convert(gifFile, swfFile)) return 1;
        bytes = fs::file_size(swfFile);
    }
    // For "read" the byte count stays 0.
    std::printf("%.6f %ju\n", Seconds(t), bytes);
    return 0;
}

struct TRun {
    double Wall = 0;
    uintmax_t Bytes = 0;
    long PeakKB = 0;
    bool Ok = false;
};

// One measurement: the child times its own work and prints "SECONDS BYTES".
TRun Measure(const std::string& self, const std::vector<std::string>& args) {
    const qv::bench::TChildRun child = qv::bench::RunChild(self, args);
    TRun r;
    r.PeakKB = child.PeakKB;
    // Wall is taken from the child's own timing, not from RunChild's, so process start-up is left
    // out. The run counts as failed if the child exits non-zero or its output does not start with
    // two numbers.
    r.Ok = child.Ok && std::sscanf(child.Out.c_str(), "%lf %ju", &r.Wall, &r.Bytes) == 2;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    // Child mode takes exactly five arguments, "--one WHAT GIF SWF", which is why "read" is passed
    // an empty SWF name.
    if (argc == 5 && std::strcmp(argv[1], "--one") == 0) {
        ReturnLargeBlocksToSystem();  // as the programs do
        try {
            return RunOnce(argv[2], argv[3], argv[4]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    std::string keep;
    bool compactOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) {
            keep = argv[++i];
        } else if (std::strcmp(argv[i], "--compact-only") == 0) {
            compactOnly = true;
        } else {
            std::fprintf(stderr, "usage: %s [--keep DIR] [--compact-only]\n", argv[0]);
            return 2;
        }
    }
    // This executable's path, read from the Linux /proc link, is what each child run executes.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // Without --keep, the files go to a folder named after the process id, which is removed at the
    // end.
    const fs::path dir = keep.empty() ? fs::temp_directory_path() / ("qv-compact-bench-" + std::to_string(getpid()))
                                      : fs::path(keep);
    fs::create_directories(dir);
    std::printf("%-16s %9s %7s %9s %9s %7s %9s %9s %7s\n", "file", "GIF KiB", "read s", "default s", "def KiB",
                "def MiB", "compact s", "cmp KiB", "cmp MiB");
    int failures = 0;
    std::vector<TShape> shapes;
    shapes.push_back(Noise());
    shapes.push_back(Ball());
    shapes.push_back(Still());
    for (int frames : {50, 200, 800}) shapes.push_back(SubRects(frames));
    for (const TShape& shape : shapes) {
        const fs::path gif = dir / (shape.Name + ".gif");
        WriteGif(gif.string(), shape.Gif);
        const TRun read = Measure(self, {"--one", "read", gif.string(), ""});
        TRun plain;
        // With --compact-only the default measurement is skipped but marked as successful, so its
        // columns print zeros instead of failing the row.
        if (compactOnly) plain.Ok = true;
        else plain = Measure(self, {"--one", "default", gif.string(), (dir / (shape.Name + ".swf")).string()});
        const TRun compact =
            Measure(self, {"--one", "compact", gif.string(), (dir / (shape.Name + "-compact.swf")).string()});
        // If any of the three measurements fails, the whole row is reported as failed; the
        // remaining shapes still run.
        if (!read.Ok || !plain.Ok || !compact.Ok) {
            std::printf("%-16s failed\n", shape.Name.c_str());
            ++failures;
            continue;
        }
        std::printf("%-16s %9.1f %7.3f %9.3f %9.1f %7.1f %9.3f %9.1f %7.1f\n", shape.Name.c_str(),
                    double(fs::file_size(gif)) / 1024, read.Wall, plain.Wall, double(plain.Bytes) / 1024,
                    double(plain.PeakKB) / 1024, compact.Wall, double(compact.Bytes) / 1024,
                    double(compact.PeakKB) / 1024);
    }
    if (keep.empty()) fs::remove_all(dir);
    // Exits with 1 when any shape failed, 2 for a bad option, and 0 otherwise.
    return failures ? 1 : 0;
}
