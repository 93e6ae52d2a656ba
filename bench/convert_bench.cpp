// Conversion benchmark: GIF files of different shapes, generated here, each
// converted by TGifConverter in a child process of its own, so that the
// child's peak resident size (getrusage ru_maxrss) belongs to that file.
//
//   bench_convert_bench [--repeat N] [--keep DIR] [--threads N] [--only NAME]...
//                       [--levels]
//
// Per file: wall time of the phases (load, build = optimise + composite +
// temporary pictures + movie images, write = StreamToFile, as the converter writes), the
// child's CPU time and peak memory; the best of N runs (default 3) by wall
// time, peak memory as the largest seen. "z6 s" is zlib level 6 on the same
// payloads (inflated again from the movie) on one core, measured in the same
// child after the conversion; "x z6" is the conversion's own time (load +
// build + write) over it. "wall s" is the child's, the reference included.
// --threads gives the converter's picture threads (default: one per core).
// --levels prints, per file, the time and size of the payloads compressed by
// zlib and by libdeflate at several levels, one core.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "app/GifConverter.h"
#include "bench/ChildRun.h"
#include "gif/GIFImage.h"
#include "movie/FlashMovie.h"
#include "platform/HeapPolicy.h"
#include "platform/Stream.h"
#include "swf/PayloadDeflate.h"
#include "tests/support/GifBuilder.h"

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::test;

namespace {

// --- GIF files --------------------------------------------------------------

struct TShape {
    const char* Name;
    const char* What;
    TGifPlan Gif;
};

// A 256-entry colour cube-like table.
std::vector<TColor> CubeMap() {
    std::vector<TColor> map;
    for (int i = 0; i < 256; ++i)
        map.push_back(RGBColor(uint8_t((i & 7) * 36), uint8_t(((i >> 3) & 7) * 36), uint8_t((i >> 6) * 85)));
    return map;
}

// A screen of w x h with the cube table as global map, looping.
TShape Shape(const char* name, const char* what, uint16_t w, uint16_t h) {
    TShape s{name, what, {}};
    s.Gif.Width = w;
    s.Gif.Height = h;
    s.Gif.GlobalMap = CubeMap();
    return s;
}

uint32_t NextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Smooth gradients with some noise, so that LZW packs it about as well as a
// colour-reduced photograph.
TGifFramePlan PhotoFrame(uint16_t left, uint16_t top, uint16_t w, uint16_t h, int seed, int transparent = -1) {
    TGifFramePlan f = SolidFrame(left, top, w, h, 0);
    f.Disposal = uint8_t(TGIFDisposalMethod::Keep);
    f.Transparent = transparent;
    uint32_t state = 0x9E3779B9u ^ uint32_t(seed * 7919 + 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int r = ((x + seed * 3) * 8 / std::max<int>(w, 1)) & 7;
            const int g = ((y + seed) * 8 / std::max<int>(h, 1)) & 7;
            const int bl = ((x + y + seed) / 32) & 3;
            int index = r | g << 3 | bl << 6;
            if ((NextRandom(state) & 7) == 0) index ^= 1;
            if (transparent >= 0 && ((x / 5 + y / 3 + seed) % 6 == 0)) index = transparent;
            f.Pixels[size_t(y) * w + x] = uint8_t(index);
        }
    return f;
}

// Noise over a local colour table of its own.
TGifFramePlan NoiseFrame(uint16_t w, uint16_t h, int seed) {
    TGifFramePlan f = SolidFrame(0, 0, w, h, 0);
    uint32_t state = 0x2545F491u ^ uint32_t(seed * 104729 + 1);
    for (uint8_t& p : f.Pixels) p = uint8_t(NextRandom(state));
    for (int i = 0; i < 256; ++i)
        f.LocalMap.push_back(RGBColor(uint8_t(i * 3 + seed), uint8_t(i * 5 + seed * 7), uint8_t(255 - i)));
    f.Delay = 5;
    return f;
}

// A filled circle of index `colour` on `background` (-1: the transparent index 255).
TGifFramePlan BallFrame(uint16_t left, uint16_t top, uint16_t size, uint8_t colour) {
    TGifFramePlan f = SolidFrame(left, top, size, size, 255);
    const int r = size / 2;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if ((x - r) * (x - r) + (y - r) * (y - r) <= r * r) f.Pixels[size_t(y) * size + x] = colour;
    f.Transparent = 255;
    f.Disposal = uint8_t(TGIFDisposalMethod::RestoreBackground);
    f.Delay = 4;
    return f;
}

TShape SubRectangles(const char* name, int frames) {
    TShape s = Shape(name, "1000x1000, small changing sub-rectangles over a still background", 1000, 1000);
    s.Gif.Frames.push_back(PhotoFrame(0, 0, 1000, 1000, 0));
    for (int i = 1; i < frames; ++i)
        s.Gif.Frames.push_back(
            PhotoFrame(uint16_t((i * 97) % 940), uint16_t((i * 61) % 950), 60, 50, i, 255));
    for (TGifFramePlan& f : s.Gif.Frames) f.Delay = 5;
    return s;
}

std::vector<TShape> Shapes() {
    std::vector<TShape> shapes;
    {
        TShape s = Shape("a-noise", "320x240, 100 frames of noise with local maps", 320, 240);
        for (int i = 0; i < 100; ++i) s.Gif.Frames.push_back(NoiseFrame(320, 240, i));
        shapes.push_back(std::move(s));
    }
    {
        TShape s = Shape("b-ball", "640x480, 60 frames of a 40x40 ball, transparent, disposal 2", 640, 480);
        for (int i = 0; i < 60; ++i)
            s.Gif.Frames.push_back(BallFrame(uint16_t(10 + i * 9), uint16_t(20 + (i * 37) % 400), 40, uint8_t(i % 200)));
        shapes.push_back(std::move(s));
    }
    {
        TShape s = Shape("c-still", "800x600, one photo-like frame", 800, 600);
        s.Gif.Frames.push_back(PhotoFrame(0, 0, 800, 600, 3));
        shapes.push_back(std::move(s));
    }
    shapes.push_back(SubRectangles("d-subrects-50", 50));
    shapes.push_back(SubRectangles("d-subrects-100", 100));
    shapes.push_back(SubRectangles("d-subrects-200", 200));
    shapes.push_back(SubRectangles("d-subrects-400", 400));
    {
        TShape s = Shape("many-small", "600 frames of 16x16 moving over a 96x96 screen", 96, 96);
        s.Gif.Frames.push_back(PhotoFrame(0, 0, 96, 96, 0));
        for (int i = 1; i < 600; ++i)
            s.Gif.Frames.push_back(PhotoFrame(uint16_t((i * 7) % 80), uint16_t((i * 13) % 80), 16, 16, i, 255));
        for (TGifFramePlan& f : s.Gif.Frames) f.Delay = 4;
        shapes.push_back(std::move(s));
    }
    {
        TShape s = Shape("few-large", "6 full frames of 1280x960", 1280, 960);
        for (int i = 0; i < 6; ++i) s.Gif.Frames.push_back(PhotoFrame(0, 0, 1280, 960, i * 40));
        shapes.push_back(std::move(s));
    }
    {
        TShape s = Shape("long-subrects", "400 frames of 80x60 sub-rectangles with transparency on 480x360", 480, 360);
        s.Gif.Frames.push_back(PhotoFrame(0, 0, 480, 360, 0));
        for (int i = 1; i < 400; ++i)
            s.Gif.Frames.push_back(
                PhotoFrame(uint16_t((i * 37) % 400), uint16_t((i * 23) % 300), 80, 60, i, 255));
        shapes.push_back(std::move(s));
    }
    {
        TShape s = Shape("separate-restore",
                         "150 frames of 120x90, every other restoring the previous picture, 480x360", 480, 360);
        s.Gif.Frames.push_back(PhotoFrame(0, 0, 480, 360, 0));
        for (int i = 1; i < 150; ++i) {
            TGifFramePlan f = PhotoFrame(uint16_t((i * 41) % 360), uint16_t((i * 29) % 270), 120, 90, i, 255);
            f.Disposal = uint8_t(i % 2 ? TGIFDisposalMethod::RestorePrevious : TGIFDisposalMethod::Keep);
            s.Gif.Frames.push_back(std::move(f));
        }
        shapes.push_back(std::move(s));
    }
    return shapes;
}

// --- one conversion, in the child --------------------------------------------

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A zlib stream inflated.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& packed) {
    std::vector<uint8_t> out;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return out;
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = uInt(packed.size());
    uint8_t buf[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = buf;
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
    }
    inflateEnd(&z);
    return out;
}

// The uncompressed payloads of the movie's bitmaps.
std::vector<std::vector<uint8_t>> RawPayloads(TFlashMovie& movie) {
    std::vector<std::vector<uint8_t>> raw;
    for (const auto& obj : movie.ObjectList())
        if (auto* image = dynamic_cast<TFlashImage*>(obj.get())) raw.push_back(Inflate(image->PayloadBytes()));
    return raw;
}

// Seconds and bytes of compressing every payload with zlib at a level.
std::pair<double, size_t> ZlibTime(const std::vector<std::vector<uint8_t>>& raw, int level) {
    const auto t = std::chrono::steady_clock::now();
    size_t bytes = 0;
    for (const auto& r : raw) {
        uLongf n = compressBound(uLong(r.size()));
        std::vector<uint8_t> out(n);
        compress2(out.data(), &n, r.data(), uLong(r.size()), level);
        bytes += n;
    }
    return {Seconds(t), bytes};
}

std::pair<double, size_t> LibdeflateTime(const std::vector<std::vector<uint8_t>>& raw, int level) {
    const auto t = std::chrono::steady_clock::now();
    size_t bytes = 0;
    for (const auto& r : raw) bytes += DeflatePayload(r.data(), r.size(), level).size();
    return {Seconds(t), bytes};
}

// Prints "load build write frames bytes z6" on stdout.
int ConvertOnce(const std::string& gifFile, const std::string& swfFile, int threads) {
    TGifConverterOptions options;
    options.Threads = threads;
    TGifConverter converter(options);
    auto t = std::chrono::steady_clock::now();
    converter.Gif().LoadFromFile(gifFile);
    const double load = Seconds(t);
    t = std::chrono::steady_clock::now();
    std::unique_ptr<TFlashMovie> movie = converter.BuildMovie(converter.Gif());
    const double build = Seconds(t);
    t = std::chrono::steady_clock::now();
    movie->StreamToFile(swfFile);
    const double write = Seconds(t);
    // The reference, after the conversion, one payload at a time so that it
    // does not raise the peak.
    double z6 = 0;
    for (const auto& obj : movie->ObjectList())
        if (auto* image = dynamic_cast<TFlashImage*>(obj.get()))
            z6 += ZlibTime({Inflate(image->PayloadBytes())}, 6).first;
    std::printf("%.6f %.6f %.6f %d %" PRIuMAX " %.6f\n", load, build, write, int(movie->FrameCount()),
                uintmax_t(fs::file_size(swfFile)), z6);
    return 0;
}

// Prints one line per compressor and level: "name level seconds bytes".
int CompareLevels(const std::string& gifFile) {
    TGifConverterOptions options;
    options.Threads = 1;
    TGifConverter converter(options);
    converter.Gif().LoadFromFile(gifFile);
    std::unique_ptr<TFlashMovie> movie = converter.BuildMovie(converter.Gif());
    const auto raw = RawPayloads(*movie);
    size_t total = 0;
    for (const auto& r : raw) total += r.size();
    std::printf("  payloads: %zu, %.1f MiB uncompressed\n", raw.size(), double(total) / 1048576);
    for (int level : {1, 3, 6, 9}) {
        const auto [sec, bytes] = ZlibTime(raw, level);
        std::printf("  zlib       %2d %8.3f s %10zu bytes\n", level, sec, bytes);
    }
    for (int level : {1, 3, 4, 5, 6, 9, 12}) {
        const auto [sec, bytes] = LibdeflateTime(raw, level);
        std::printf("  libdeflate %2d %8.3f s %10zu bytes\n", level, sec, bytes);
    }
    // The level the converter picks for each payload (PayloadLevel).
    const auto [sec, bytes] = LibdeflateTime(raw, kPayloadLevelChosen);
    std::printf("  libdeflate  * %8.3f s %10zu bytes  (as converted)\n", sec, bytes);
    return 0;
}

struct TRun {
    double Wall = 0, Load = 0, Build = 0, Write = 0, Cpu = 0, Z6 = 0;
    long PeakKB = 0;
    int Frames = 0;
    uintmax_t Bytes = 0;
    bool Ok = false;
};

// One measurement: the child prints its stage times, frames, bytes and the
// zlib-6 reference time.
TRun Measure(const std::string& self, const std::vector<std::string>& args) {
    const qv::bench::TChildRun child = qv::bench::RunChild(self, args);
    TRun r;
    r.Wall = child.Wall;
    r.Cpu = child.Cpu;
    r.PeakKB = child.PeakKB;
    r.Ok = child.Ok && std::sscanf(child.Out.c_str(), "%lf %lf %lf %d %ju %lf", &r.Load, &r.Build, &r.Write,
                                   &r.Frames, &r.Bytes, &r.Z6) == 6;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--one") == 0) {
        ReturnLargeBlocksToSystem();  // as the programs do
        try {
            return ConvertOnce(argv[2], argv[3], std::atoi(argv[4]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    if (argc == 2 && std::strcmp(argv[1], "--baseline") == 0) return 0;

    if (argc == 3 && std::strcmp(argv[1], "--levels-of") == 0) {
        try {
            return CompareLevels(argv[2]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }

    int repeat = 3;
    int threads = 0;
    bool levels = false;
    std::string keep;
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) keep = argv[++i];
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) threads = std::max(0, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only.push_back(argv[++i]);
        else if (std::strcmp(argv[i], "--levels") == 0) levels = true;
        else {
            std::fprintf(stderr, "usage: %s [--repeat N] [--keep DIR] [--threads N] [--only NAME]... [--levels]\n",
                         argv[0]);
            return 2;
        }
    }
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const fs::path dir = keep.empty() ? fs::temp_directory_path() / ("qv-convert-bench-" + std::to_string(getpid()))
                                      : fs::path(keep);
    fs::create_directories(dir);

    const TRun baseline = Measure(self, {"--baseline"});
    std::printf("process baseline: peak %ld KiB\n\n", baseline.PeakKB);
    std::printf("%-17s %8s %6s %6s %8s %8s %8s %8s %8s %9s %9s %8s %6s\n", "file", "GIF KiB", "frames",
                "mframes", "load s", "build s", "write s", "wall s", "cpu s", "peak MiB", "SWF KiB", "z6 s", "x z6");
    int failures = 0;
    for (const TShape& shape : Shapes()) {
        if (!only.empty() && std::find(only.begin(), only.end(), std::string(shape.Name)) == only.end()) continue;
        const fs::path gif = dir / (std::string(shape.Name) + ".gif");
        const fs::path swf = dir / (std::string(shape.Name) + ".swf");
        WriteGif(gif.string(), shape.Gif);
        TRun best;
        long peak = 0;
        for (int k = 0; k < repeat; ++k) {
            const TRun r = Measure(self, {"--one", gif.string(), swf.string(), std::to_string(threads)});
            if (!r.Ok) {
                best = r;
                break;
            }
            peak = std::max(peak, r.PeakKB);
            if (!best.Ok || r.Wall < best.Wall) best = r;
        }
        if (!best.Ok) {
            std::printf("%-17s conversion failed\n", shape.Name);
            ++failures;
            continue;
        }
        std::printf("%-17s %8.0f %6zu %6d %8.3f %8.3f %8.3f %8.3f %8.3f %9.1f %9.0f %8.3f %6.2f\n", shape.Name,
                    double(fs::file_size(gif)) / 1024, shape.Gif.Frames.size(), best.Frames, best.Load, best.Build,
                    best.Write, best.Wall, best.Cpu, double(peak) / 1024, double(best.Bytes) / 1024, best.Z6,
                    best.Z6 > 0 ? (best.Load + best.Build + best.Write) / best.Z6 : 0.0);
        std::printf("  %s\n", shape.What);
        if (levels) {
            std::fflush(stdout);
            const pid_t pid = fork();
            if (pid == 0) {
                execl(self.c_str(), self.c_str(), "--levels-of", gif.string().c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            int status = 0;
            if (pid > 0) waitpid(pid, &status, 0);
        }
    }
    if (keep.empty()) fs::remove_all(dir);
    return failures ? 1 : 0;
}
