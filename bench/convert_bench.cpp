// Conversion benchmark: GIF files of different shapes, generated here, each
// converted by TGifConverter in a child process of its own, so that the
// child's peak resident size (getrusage ru_maxrss) belongs to that file.
//
//   bench_convert_bench [--repeat N] [--keep DIR]
//
// Per file: wall time of the phases (load, build = optimise + composite +
// temporary pictures + movie images, write = MakeStream + SaveToFile), the
// child's CPU time and peak memory; the best of N runs (default 3) by wall
// time, peak memory as the largest seen.
#include <sys/resource.h>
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

#include "app/GifConverter.h"
#include "gif/GIFImage.h"
#include "movie/FlashMovie.h"
#include "platform/Stream.h"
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

std::vector<TShape> Shapes() {
    std::vector<TShape> shapes;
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

// Prints "load build write frames bytes" on stdout.
int ConvertOnce(const std::string& gifFile, const std::string& swfFile) {
    TGifConverter converter;
    auto t = std::chrono::steady_clock::now();
    converter.Gif().LoadFromFile(gifFile);
    const double load = Seconds(t);
    t = std::chrono::steady_clock::now();
    std::unique_ptr<TFlashMovie> movie = converter.BuildMovie(converter.Gif());
    const double build = Seconds(t);
    t = std::chrono::steady_clock::now();
    movie->MakeStream();
    movie->SaveToFile(swfFile);
    const double write = Seconds(t);
    std::printf("%.6f %.6f %.6f %d %" PRIuMAX "\n", load, build, write, int(movie->FrameCount()),
                uintmax_t(fs::file_size(swfFile)));
    return 0;
}

struct TRun {
    double Wall = 0, Load = 0, Build = 0, Write = 0, Cpu = 0;
    long PeakKB = 0;
    int Frames = 0;
    uintmax_t Bytes = 0;
    bool Ok = false;
};

TRun RunChild(const std::string& self, const std::vector<std::string>& args) {
    TRun r;
    int fd[2];
    if (pipe(fd) != 0) return r;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd[1], STDOUT_FILENO);
        close(fd[0]);
        close(fd[1]);
        std::vector<char*> argv{const_cast<char*>(self.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(self.c_str(), argv.data());
        _exit(127);
    }
    close(fd[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(fd[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    close(fd[0]);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return r;
    r.Wall = Seconds(start);
    r.Cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.PeakKB = usage.ru_maxrss;
    r.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           std::sscanf(out.c_str(), "%lf %lf %lf %d %ju", &r.Load, &r.Build, &r.Write, &r.Frames, &r.Bytes) == 5;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--one") == 0) {
        try {
            return ConvertOnce(argv[2], argv[3]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    if (argc == 2 && std::strcmp(argv[1], "--baseline") == 0) return 0;

    int repeat = 3;
    std::string keep;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) keep = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--repeat N] [--keep DIR]\n", argv[0]);
            return 2;
        }
    }
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const fs::path dir = keep.empty() ? fs::temp_directory_path() / ("qv-convert-bench-" + std::to_string(getpid()))
                                      : fs::path(keep);
    fs::create_directories(dir);

    const TRun baseline = RunChild(self, {"--baseline"});
    std::printf("process baseline: peak %ld KiB\n\n", baseline.PeakKB);
    std::printf("%-17s %8s %6s %6s %8s %8s %8s %8s %8s %9s %9s\n", "file", "GIF KiB", "frames", "mframes",
                "load s", "build s", "write s", "wall s", "cpu s", "peak MiB", "SWF KiB");
    int failures = 0;
    for (const TShape& shape : Shapes()) {
        const fs::path gif = dir / (std::string(shape.Name) + ".gif");
        const fs::path swf = dir / (std::string(shape.Name) + ".swf");
        WriteGif(gif.string(), shape.Gif);
        TRun best;
        long peak = 0;
        for (int k = 0; k < repeat; ++k) {
            const TRun r = RunChild(self, {"--one", gif.string(), swf.string()});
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
        std::printf("%-17s %8.0f %6zu %6d %8.3f %8.3f %8.3f %8.3f %8.3f %9.1f %9.0f\n", shape.Name,
                    double(fs::file_size(gif)) / 1024, shape.Gif.Frames.size(), best.Frames, best.Load, best.Build,
                    best.Write, best.Wall, best.Cpu, double(peak) / 1024, double(best.Bytes) / 1024);
        std::printf("  %s\n", shape.What);
    }
    if (keep.empty()) fs::remove_all(dir);
    return failures ? 1 : 0;
}
