// The two programs as a user meets them: run as child processes with chosen
// arguments and environment, their exit status, their one-line reasons, and
// what they leave behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sched.h>
#include <set>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <unistd.h>

#include "tests/support/GifBuilder.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::test;

namespace {

struct TChild {
    int Status = -1;  // exit status, or 128 + the signal that killed it
    std::string Out;
    std::string Err;
};

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProgramsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = Scratch.Dir();
        fs::create_directories(Dir / "tmp");
        Env = {"PATH=/usr/bin:/bin", "HOME=" + Dir.string(), "TMPDIR=" + (Dir / "tmp").string(),
               "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"};
    }

    // Runs program with args in the environment Env; whileRunning (if given)
    // is called with the child's pid every 20 ms until it returns true.
    TChild Run(const std::string& program, const std::vector<std::string>& args,
               const std::function<bool(pid_t)>& whileRunning = {}) {
        const fs::path out = Dir / "stdout", err = Dir / "stderr";
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> argp, envp;
        for (auto& a : argv) argp.push_back(a.data());
        argp.push_back(nullptr);
        for (auto& e : Env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(o, 1);
            ::dup2(e, 2);
            ::chdir(Dir.c_str());
            if (FileSizeLimit != RLIM_INFINITY) {
                const struct rlimit limit = {FileSizeLimit, FileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            ::execve(program.c_str(), argp.data(), envp.data());
            ::_exit(127);
        }
        TChild child;
        int status = 0;
        bool watching = bool(whileRunning);
        for (;;) {
            const pid_t done = ::waitpid(pid, &status, watching ? WNOHANG : 0);
            if (done == pid) break;
            if (watching && whileRunning(pid)) watching = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        child.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        child.Out = ReadAll(out);
        child.Err = ReadAll(err);
        return child;
    }

    // Files left under the temporary folder the programs were given.
    std::vector<std::string> TempLeftovers() const {
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(Dir / "tmp")) left.push_back(entry.path().string());
        return left;
    }

    // A GIF that takes a while: many large composite frames of changing colours.
    std::string LargeGif() {
        TGifPlan gif;
        gif.Width = 1000;
        gif.Height = 800;
        for (int c = 0; c < 16; ++c) gif.GlobalMap.push_back(RGBColor(uint8_t(c * 16), uint8_t(255 - c * 16), 128));
        for (int i = 0; i < 40; ++i) {
            TGifFramePlan frame = SolidFrame(0, 0, 1000, 800, uint8_t(i % 16));
            for (size_t p = 0; p < frame.Pixels.size(); p += 7) frame.Pixels[p] = uint8_t((p / 7 + i) % 16);
            gif.Frames.push_back(frame);
        }
        const std::string file = (Dir / "large.gif").string();
        WriteGif(file, gif);
        return file;
    }

    std::string SmallGif(const std::string& name) {
        TGifPlan gif;
        gif.Width = 4;
        gif.Height = 3;
        gif.GlobalMap = {RGBColor(255, 0, 0), RGBColor(0, 0, 255)};
        gif.Frames = {SolidFrame(0, 0, 4, 3, 0), SolidFrame(1, 1, 2, 2, 1)};
        const std::string file = (Dir / name).string();
        WriteGif(file, gif);
        return file;
    }

    // One line on standard error, naming the program.
    static void ExpectOneLineReason(const TChild& child, const std::string& program, const std::string& words) {
        EXPECT_EQ(child.Err.rfind(program + ": ", 0), 0u) << child.Err;
        EXPECT_EQ(std::count(child.Err.begin(), child.Err.end(), '\n'), 1) << child.Err;
        EXPECT_NE(child.Err.find(words), std::string::npos) << child.Err;
    }

    // A GIF whose movie is some hundreds of kilobytes while no frame
    // picture is more than 40 kB: 40 frames of 100 x 100 pixels of noise.
    std::string NoisyGif(const fs::path& file) {
        TGifPlan gif;
        gif.Width = 100;
        gif.Height = 100;
        for (int c = 0; c < 256; ++c) gif.GlobalMap.push_back(RGBColor(uint8_t(c), uint8_t(c * 7), uint8_t(c * 13)));
        uint32_t seed = 12345;
        for (int i = 0; i < 40; ++i) {
            TGifFramePlan frame = SolidFrame(0, 0, 100, 100, 0);
            for (uint8_t& p : frame.Pixels) {
                seed = seed * 1103515245u + 12345u;
                p = uint8_t(seed >> 16);
            }
            gif.Frames.push_back(frame);
        }
        WriteGif(file.string(), gif);
        return file.string();
    }

    // Limits the size of files the programs write (ulimit -f); RLIM_INFINITY: none.
    rlim_t FileSizeLimit = RLIM_INFINITY;
    TScratchDir Scratch{"programs"};
    fs::path Dir;
    std::vector<std::string> Env;
};

const std::string Cli = QV_CLI_PROGRAM;
const std::string Window = QV_WINDOW_PROGRAM;

}  // namespace

TEST_F(ProgramsTest, WindowProgramWithoutADisplay) {
    struct Case {
        std::vector<std::string> Args;
        int Status;
        const char* Words;  // on stderr, or on stdout when the status is 0
    };
    fs::create_directories(Dir / "folder");
    const Case cases[] = {
        {{}, 2, "no display"},
        {{(Dir / "folder").string()}, 2, "is a folder"},
        {{(Dir / "missing.gif").string()}, 2, "no such file"},
        {{"--help"}, 0, "Usage: quorvane"},
        {{"--version"}, 0, "quorvane " QV_VERSION_STRING},
    };
    for (const Case& c : cases) {
        const TChild child = Run(Window, c.Args);
        const std::string what = c.Args.empty() ? "(no argument)" : c.Args[0];
        EXPECT_EQ(child.Status, c.Status) << what << "\n" << child.Err;
        if (c.Status == 0)
            EXPECT_NE(child.Out.find(c.Words), std::string::npos) << what << child.Out;
        else {
            ExpectOneLineReason(child, "quorvane", c.Words);
            EXPECT_NE(child.Err.find("quorvane-cli"), std::string::npos) << child.Err;
        }
    }
    EXPECT_TRUE(TempLeftovers().empty());
}

TEST_F(ProgramsTest, WindowProgramConvertsAnExistingFileWithoutADisplay) {
    const std::string gif = SmallGif("small.gif");
    TChild child = Run(Window, {gif});
    EXPECT_EQ(child.Status, 0) << child.Err;
    EXPECT_EQ(child.Out, (Dir / "small.swf").string() + "\n");
    EXPECT_TRUE(fs::exists(Dir / "small.swf"));

    std::ofstream(Dir / "not.gif") << "plain text";
    child = Run(Window, {(Dir / "not.gif").string()});
    EXPECT_EQ(child.Status, 1);
    ExpectOneLineReason(child, "quorvane", "not.gif");
    EXPECT_TRUE(TempLeftovers().empty());
}

TEST_F(ProgramsTest, SetUpAndOutputFailuresEndWithAReason) {
    const std::string gif = SmallGif("small.gif");
    // No temporary folder can be made: the run ends before any file.
    Env[2] = "TMPDIR=" + (Dir / "no" / "such" / "folder").string();
    TChild child = Run(Cli, {gif});
    EXPECT_EQ(child.Status, 1) << child.Err;
    ExpectOneLineReason(child, "quorvane-cli", "temporary folder");
    EXPECT_FALSE(fs::exists(Dir / "small.swf"));

    child = Run(Window, {gif});
    EXPECT_EQ(child.Status, 1) << child.Err;
    ExpectOneLineReason(child, "quorvane", "temporary folder");

    // An output folder nothing can be written into (even by root): that file fails.
    Env[2] = "TMPDIR=" + (Dir / "tmp").string();
    child = Run(Cli, {"-o", "/proc/self", gif});
    EXPECT_EQ(child.Status, 1) << child.Err;
    EXPECT_NE(child.Err.find("small.gif: "), std::string::npos) << child.Err;
    EXPECT_NE(child.Err.find("/proc/self/small.swf"), std::string::npos) << child.Err;

    // Bad arguments, a folder, a missing file.
    fs::create_directories(Dir / "folder");
    EXPECT_EQ(Run(Cli, {"--frobnicate", gif}).Status, 2);
    child = Run(Cli, {(Dir / "folder").string(), (Dir / "missing.gif").string()});
    EXPECT_EQ(child.Status, 1);
    EXPECT_NE(child.Err.find("is a folder"), std::string::npos) << child.Err;
    EXPECT_NE(child.Err.find("no such file"), std::string::npos) << child.Err;
    EXPECT_TRUE(TempLeftovers().empty());
}

// A few bytes that declare a huge screen, or many frames each making a
// stage-sized picture, or many large frames, are refused before any picture
// is made, with the limit in the reason, and the batch goes on with the next
// file; a raised limit lets the same kind of file through.
// quorvane-cli writes the same bytes with -j 1 and -j 2, for a batch (files
// in parallel) and for one file (its pictures on two threads), in the
// default and the compact mode.
TEST_F(ProgramsTest, ParallelRunsWriteTheSameBytes) {
    const std::string noisy = NoisyGif(Dir / "noisy.gif");
    const std::string small = SmallGif("small.gif");
    auto bytes = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const std::vector<std::string>& mode : {std::vector<std::string>{}, {"--compact", "--compress"}}) {
        SCOPED_TRACE(mode.empty() ? "default" : "compact");
        struct TJob {
            const char* Name;
            const char* Jobs;
            bool Batch;
        };
        const TJob jobs[] = {{"one-job", "1", true}, {"two-jobs", "2", true}, {"one-file-two-threads", "2", false}};
        auto folder = [&](const TJob& job) { return Dir / (std::string(job.Name) + (mode.empty() ? "" : "-compact")); };
        for (const TJob& job : jobs) {
            const fs::path out = folder(job);
            fs::create_directories(out);
            std::vector<std::string> args = mode;
            args.insert(args.end(), {"-q", "-j", job.Jobs, "-o", out.string(), noisy});
            if (job.Batch) args.push_back(small);
            const TChild child = Run(Cli, args);
            ASSERT_EQ(child.Status, 0) << job.Name << ": " << child.Err;
        }
        const fs::path first = folder(jobs[0]);
        for (const TJob& job : jobs) {
            const fs::path out = folder(job);
            for (const char* movie : {"noisy.swf", "small.swf"}) {
                if (!job.Batch && std::string(movie) == "small.swf") continue;
                const auto written = bytes(out / movie);
                ASSERT_FALSE(written.empty()) << job.Name << " " << movie;
                EXPECT_TRUE(written == bytes(first / movie)) << job.Name << " " << movie;
            }
        }
    }
}

TEST_F(ProgramsTest, FilesOverThePixelLimitAreRefusedAndTheBatchGoesOn) {
    auto tiny = [&](const std::string& name, uint16_t width, uint16_t height, int frames = 1) {
        TGifPlan plan;
        plan.Width = width;
        plan.Height = height;
        plan.GlobalMap = {RGBColor(255, 0, 0), RGBColor(0, 0, 255)};
        plan.Loop = false;
        TGifFramePlan frame = SolidFrame(0, 0, 1, 1, 1);
        frame.Control = false;
        plan.Frames.assign(size_t(frames), frame);
        const std::string file = (Dir / name).string();
        WriteGif(file, plan);
        return file;
    };
    const std::string huge = tiny("huge.gif", 11390, 12595);
    ASSERT_LE(fs::file_size(huge), 40u);
    const std::string widest = tiny("widest.gif", 65535, 65535);
    const std::string wide = tiny("wide.gif", 2000, 1000);
    const std::string small = SmallGif("small.gif");
    const std::string many = tiny("many.gif", 16384, 16384, 5);
    ASSERT_LE(fs::file_size(many), 120u);
    const std::string three = tiny("three.gif", 2000, 1000, 3);
    TGifPlan large;  // three whole-screen frames
    large.Width = 1000;
    large.Height = 1000;
    large.GlobalMap = {RGBColor(255, 0, 0), RGBColor(0, 0, 255)};
    large.Frames.assign(3, SolidFrame(0, 0, 1000, 1000, 1));
    WriteGif((Dir / "large.gif").string(), large);
    const std::string largeFrames = (Dir / "large.gif").string();
    struct Case {
        std::vector<std::string> Args;
        int Status;
        std::vector<std::string> Refusals;  // lines expected on standard error
        std::vector<std::string> Movies;    // written
    } cases[] = {
        {{"--max-pixels", "1000000", huge, small}, 1,
         {"huge.gif: logical screen (11390 x 12595 pixels) is over the limit of 1000000 pixels"},
         {"small.swf"}},
        {{widest, small}, 1,
         {"widest.gif: logical screen (65535 x 65535 pixels) is over the limit of 268435456 pixels"},
         {"small.swf"}},
        {{"--max-pixels=1999999", wide}, 1,
         {"wide.gif: logical screen (2000 x 1000 pixels) is over the limit of 1999999 pixels"}, {}},
        {{"--max-pixels=2000000", wide}, 0, {}, {"wide.swf"}},
        {{many, small}, 1,
         {"many.gif: pictures of 5 frames: 1342177280 pixels in all, over the limit of 1073741824"},
         {"small.swf"}},
        {{"--max-total-pixels", "5999999", three, small}, 1,
         {"three.gif: pictures of 3 frames: 6000000 pixels in all, over the limit of 5999999"},
         {"small.swf"}},
        {{"--max-total-pixels=6000000", three}, 0, {}, {"three.swf"}},
        {{"--max-total-pixels=2999999", largeFrames}, 1,
         {"large.gif: frames 1 to 3: 3000000 pixels in all, over the limit of 2999999"}, {}},
        {{"--max-total-pixels=3000000", largeFrames}, 0, {}, {"large.swf"}},
    };
    const char* const kMovies[] = {"huge.swf", "widest.swf", "wide.swf", "small.swf", "many.swf", "three.swf",
                                   "large.swf"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args[0]);
        for (const char* movie : kMovies) fs::remove(Dir / movie);
        const TChild child = Run(Cli, c.Args);
        EXPECT_EQ(child.Status, c.Status) << child.Err;
        for (const std::string& line : c.Refusals)
            EXPECT_NE(child.Err.find(Dir.string() + "/" + line + "\n"), std::string::npos) << child.Err;
        EXPECT_EQ(size_t(std::count(child.Err.begin(), child.Err.end(), '\n')), c.Refusals.size()) << child.Err;
        for (const char* movie : kMovies)
            EXPECT_EQ(fs::exists(Dir / movie),
                      std::find(c.Movies.begin(), c.Movies.end(), movie) != c.Movies.end())
                << movie;
        EXPECT_TRUE(TempLeftovers().empty());
    }
}

// The open window, idle, closes on SIGTERM or Ctrl-C with the status a
// shell expects of a stopped program.
TEST_F(ProgramsTest, WindowStoppedBySignalExitsWith128PlusItsNumber) {
    Env.push_back("QT_QPA_PLATFORM=offscreen");
    const fs::path settings = Dir / ".config" / "Olvenda" / "Quorvane.conf";
    for (const auto& [stop, expected] : {std::pair{SIGTERM, 143}, std::pair{SIGINT, 130}}) {
        fs::remove(settings);
        bool sent = false;
        const TChild child = Run(Window, {}, [&](pid_t pid) {
            // The window writes its settings once it is up.
            if (!fs::exists(settings)) return false;
            ::kill(pid, stop);
            sent = true;
            return true;
        });
        ASSERT_TRUE(sent) << "the window ended before it was up: " << child.Err;
        EXPECT_EQ(child.Status, expected) << child.Err;
    }
}

// Output places that cannot take a movie. The run ends with the reason on
// standard error and the program's usual status; whatever had a name in the
// output folder is as it was (old movie, folders, links and where they point),
// no temporary file is left there or in TMPDIR, and the file a planted link
// points to is never written.
struct TBadOutputCase {
    std::string Name;
    std::function<void(const fs::path& folder)> Plant;  // prepares the output folder
    std::vector<std::string> Options;                    // given before -o FOLDER FILE
    bool Noisy = false;                                  // the large movie instead of the small one
    rlim_t FileSizeLimit = RLIM_INFINITY;
    int Status = 1;
    std::string Reason;          // after "FILE: " on standard error; empty: no failure line
    std::set<std::string> Made;  // names the run adds to the folder
};

class BadOutputTest : public ProgramsTest {
protected:
    void SetUp() override {
        ProgramsTest::SetUp();
        fs::create_directories(Dir / "src");
        Small = SmallGif("src/small.gif");
        Noisy = NoisyGif(Dir / "src" / "noisy.gif");
        Put(Victim(), "the victim's own bytes");
        // A stand-in for the web player: --html only copies it.
        fs::create_directories(Dir / "player");
        Put(Dir / "player" / "ruffle.js", "// player");
        Env.push_back("QV_RUFFLE_DIR=" + (Dir / "player").string());
    }

    fs::path Victim() const { return Dir / "victim.txt"; }

    static void Put(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

    // Every name below folder with what it is: a link's target, a file's
    // bytes, or a folder. Links are not followed.
    static std::map<std::string, std::string> Snapshot(const fs::path& folder) {
        std::map<std::string, std::string> entries;
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(folder, ec))) return entries;
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
            const std::string name = fs::relative(it->path(), folder).string();
            if (it->is_symlink())
                entries[name] = "link to " + fs::read_symlink(it->path()).string();
            else if (it->is_directory())
                entries[name] = "folder";
            else
                entries[name] = "file: " + ReadAll(it->path());
        }
        return entries;
    }

    void Check(const TBadOutputCase& c, const fs::path& folder) {
        SCOPED_TRACE(c.Name);
        if (c.Plant) c.Plant(folder);
        const std::map<std::string, std::string> before = Snapshot(folder);
        const std::string source = c.Noisy ? Noisy : Small;
        std::vector<std::string> args = c.Options;
        args.insert(args.end(), {"-q", "-o", folder.string(), source});
        FileSizeLimit = c.FileSizeLimit;
        const TChild child = Run(Cli, args);
        FileSizeLimit = RLIM_INFINITY;

        EXPECT_EQ(child.Status, c.Status) << child.Err;
        if (c.Status == 2)
            EXPECT_EQ(child.Err, "quorvane-cli: " + c.Reason + "\nTry 'quorvane-cli --help'.\n");
        else
            EXPECT_EQ(child.Err, c.Reason.empty() ? "" : source + ": " + c.Reason + "\n");
        std::map<std::string, std::string> after = Snapshot(folder);
        std::set<std::string> made;
        for (auto it = after.begin(); it != after.end();)
            if (!before.count(it->first)) {
                made.insert(it->first);
                it = after.erase(it);
            } else {
                ++it;
            }
        EXPECT_EQ(made, c.Made);
        EXPECT_EQ(after, before);  // old movie, folders and links as they were
        EXPECT_EQ(ReadAll(Victim()), "the victim's own bytes");
        EXPECT_FALSE(fs::exists(fs::symlink_status(Dir / "elsewhere.swf")));
        EXPECT_EQ(TempLeftovers(), std::vector<std::string>());
        // A line for the closing table of bad output places.
        std::cout << "| " << c.Name << " | " << (c.Reason.empty() ? "(converted)" : c.Reason) << " | "
                  << child.Status << " |\n";
    }

    std::string Small, Noisy;
};

TEST_F(BadOutputTest, EachEndsWithAReasonAndLeavesEverythingAsItWas) {
    const fs::path victim = Victim();
    auto oldMovie = [](const std::string& name) {
        return [name](const fs::path& folder) {
            fs::create_directories(folder);
            Put(folder / name, "an old movie");
        };
    };
    const TBadOutputCase cases[] = {
        {"the output folder is missing", nullptr, {}, false, RLIM_INFINITY, 2,
         "output folder does not exist: " + (Dir / "out-missing").string(), {}},
        {"a folder has the movie's name",
         [](const fs::path& folder) {
             fs::create_directories(folder / "small.swf");
             Put(folder / "small.swf" / "kept", "kept");
         },
         {}, false, RLIM_INFINITY, 1, "the output is a folder", {}},
        {"a link to another file has the movie's name",
         [victim](const fs::path& folder) {
             fs::create_directories(folder);
             fs::create_symlink(victim, folder / "small.swf");
         },
         {}, false, RLIM_INFINITY, 1, "the output is a symbolic link", {}},
        {"a dangling link has the movie's name",
         [this](const fs::path& folder) {
             fs::create_directories(folder);
             fs::create_symlink(Dir / "elsewhere.swf", folder / "small.swf");
         },
         {}, false, RLIM_INFINITY, 1, "the output is a symbolic link", {}},
        // The movie is written; the page is not.
        {"a link to another file has the page's name",
         [victim](const fs::path& folder) {
             fs::create_directories(folder);
             fs::create_symlink(victim, folder / "small.html");
         },
         {"--html"}, false, RLIM_INFINITY, 1,
         "Cannot create file \"" + (Dir / "out-4" / "small.html").string() + "\". Is a symbolic link",
         {"small.swf", "ruffle", "ruffle/ruffle.js"}},
        // Temporary names are drawn at random and never opened when taken;
        // links at the fixed names once used are not followed either.
        {"links at fixed temporary names",
         [victim](const fs::path& folder) {
             fs::create_directories(folder);
             for (const char* name : {"small.html.part", "small.swf.part", "small.swf.tmp", ".quorvane.tmp"})
                 fs::create_symlink(victim, folder / name);
         },
         {"--html"}, false, RLIM_INFINITY, 0, "", {"small.swf", "small.html", "ruffle", "ruffle/ruffle.js"}},
        // Frame pictures (40 kB) fit under the limit; the movie does not.
        {"file size limit (ulimit -f 128 kB)", oldMovie("noisy.swf"), {}, true, 128 * 1024, 1,
         "Cannot write file \"" + (Dir / "out-6" / "noisy.swf").string() + "\". File too large", {}},
    };
    for (size_t k = 0; k < std::size(cases); ++k)
        Check(cases[k], k == 0 ? Dir / "out-missing" : Dir / ("out-" + std::to_string(k)));
}

// A read-only and a full file system, as small tmpfs mounts in a mount
// namespace of the test's own; skipped where mounting is not allowed.
TEST_F(BadOutputTest, ReadOnlyAndFullFileSystems) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace of our own: " << std::strerror(errno);
    const fs::path readOnly = Dir / "read-only", full = Dir / "full";
    for (const fs::path& folder : {readOnly, full}) {
        fs::create_directories(folder);
        ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
        Put(folder / "small.swf", "an old movie");
        Put(folder / "noisy.swf", "an old movie");
    }
    ASSERT_EQ(::mount(nullptr, readOnly.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    const TBadOutputCase cases[] = {
        {"read-only file system", nullptr, {}, false, RLIM_INFINITY, 1,
         "Cannot create file \"" + (readOnly / "small.swf").string() + "\". Read-only file system", {}},
        {"full file system (tmpfs of 64 kB)", nullptr, {}, true, RLIM_INFINITY, 1,
         "Cannot write file \"" + (full / "noisy.swf").string() + "\". No space left on device", {}},
    };
    Check(cases[0], readOnly);
    Check(cases[1], full);
    for (const fs::path& folder : {readOnly, full}) ::umount2(folder.c_str(), MNT_DETACH);
}

// Ctrl-C or SIGTERM in the middle of a large GIF: the program stops after the
// current step, removes its temporary pictures and writes no movie.
TEST_F(ProgramsTest, StopSignalsCleanUpAndExitAsShellsExpect) {
    const std::string gif = LargeGif();
    struct Case {
        const std::string* Program;
        std::vector<std::string> Args;
        int Signal;
        int Status;
    };
    const Case cases[] = {
        {&Cli, {gif}, SIGINT, 130},
        {&Cli, {"-j", "2", gif, gif}, SIGTERM, 143},
        {&Window, {gif}, SIGINT, 130},
        {&Window, {gif}, SIGHUP, 129},
    };
    for (const Case& c : cases) {
        fs::remove(Dir / "large.swf");
        bool sent = false;
        const TChild child = Run(*c.Program, c.Args, [&](pid_t pid) {
            // Once the first frame pictures exist, the run is under way.
            for (const auto& entry : fs::recursive_directory_iterator(Dir / "tmp"))
                if (entry.path().extension() == ".bmp") {
                    ::kill(pid, c.Signal);
                    sent = true;
                    return true;
                }
            return false;
        });
        ASSERT_TRUE(sent) << "the conversion ended before a frame picture was seen";
        EXPECT_EQ(child.Status, c.Status) << *c.Program << " " << child.Err;
        EXPECT_EQ(std::count(child.Err.begin(), child.Err.end(), '\n'), 1) << child.Err;
        EXPECT_TRUE(TempLeftovers().empty());
        EXPECT_FALSE(fs::exists(Dir / "large.swf"));
        for (const auto& entry : fs::directory_iterator(Dir))
            EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
}
