/*
 * Tests the batch command line. ParseBatchArguments and PictureThreads are checked on argument
 * lists, then BatchMain and RunBatch run end to end through a fake converter factory instead of
 * real conversion. The fixture creates a scratch folder with in and out subfolders and four
 * one-byte files named as GIFs. Main clears the captured output and error streams before each
 * call, so every check sees only that call's text.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "app/BatchCli.h"
#include "platform/Exceptions.h"
#include "platform/StopSignals.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;
using namespace qv;
using qv::test::TScratchDir;

namespace {

// Writes "movie of <source>" (or "CWS" when compressing); files whose name
// contains "bad" do not load.
struct FakeConverter : TFileConverter {
    bool Compress;
    explicit FakeConverter(bool c) : Compress(c) {}
    bool Convert(const std::string& source, const std::string& output) override {
        // Failing on "bad" in the path lets a test choose failures by file name. LastLoadError
        // then supplies the text that ExitStatusAndSummary expects after the file name.
        if (source.find("bad") != std::string::npos) return false;
        std::ofstream(output) << (Compress ? "CWS " : "FWS ") << fs::path(source).filename().string();
        return true;
    }
    std::string LastLoadError() const override { return "Not a GIF"; }
};

TBatchConverterFactory Fake() {
    return [](const TBatchOptions& o) { return std::make_unique<FakeConverter>(o.Compress); };
}

class BatchCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = Scratch.Dir();
        fs::create_directories(Dir / "in");
        fs::create_directories(Dir / "out");
        for (const char* n : {"a.gif", "b.gif", "bad.gif", "c.gif"}) std::ofstream(Dir / "in" / n) << "x";
    }
    std::string In(const char* n) { return (Dir / "in" / n).string(); }

    int Main(std::vector<std::string> args) {
        Out.str("");
        Err.str("");
        return BatchMain(args, Fake(), Out, Err, false);
    }

    TScratchDir Scratch{"cli"};
    fs::path Dir;
    std::ostringstream Out, Err;
};

}  // namespace

TEST(BatchArguments, UsageErrors) {
    // These are refused: no arguments, an option missing its value, zero, negative, non-numeric or
    // exponent-form counts, an unknown option, a missing output folder, and limits one above the
    // largest accepted value. The accepted limits are 268435456 and 68719476736, checked below.
    const std::vector<std::vector<std::string>> bad = {
        {}, {"-j"}, {"-j", "0", "a.gif"}, {"-j", "x", "a.gif"}, {"--nope", "a.gif"},
        {"-o", "/no/such/folder", "a.gif"}, {"--max-pixels", "a.gif"}, {"--max-pixels", "0", "a.gif"},
        {"--max-pixels=x", "a.gif"}, {"--max-pixels", "268435457", "a.gif"}, {"--max-pixels=-5", "a.gif"},
        {"--max-total-pixels", "a.gif"}, {"--max-total-pixels=0", "a.gif"},
        {"--max-total-pixels", "68719476737", "a.gif"}, {"--max-total-pixels=999999999999", "a.gif"},
        {"--max-total-pixels=1e9", "a.gif"}};
    for (const auto& args : bad) EXPECT_THROW(ParseBatchArguments(args), EUsageError);
    // The "--" ends the options, so "-weird.gif" is taken as a file name rather than as an option.
    auto o = ParseBatchArguments({"-q", "--jobs=3", "--compress", "--", "-weird.gif"});
    EXPECT_TRUE(o.Quiet);
    EXPECT_TRUE(o.Compress);
    EXPECT_EQ(o.Jobs, 3);
    EXPECT_EQ(o.Files, std::vector<std::string>{"-weird.gif"});
    EXPECT_EQ(o.MaxPixels, 0);
    EXPECT_EQ(ParseBatchArguments({"--max-pixels", "1000", "a.gif"}).MaxPixels, 1000);
    EXPECT_EQ(ParseBatchArguments({"--max-pixels=268435456", "a.gif"}).MaxPixels, 268435456);
    EXPECT_EQ(o.MaxTotalPixels, 0);
    EXPECT_EQ(ParseBatchArguments({"--max-total-pixels", "1", "a.gif"}).MaxTotalPixels, 1);
    EXPECT_EQ(ParseBatchArguments({"--max-total-pixels=68719476736", "a.gif"}).MaxTotalPixels,
              int64_t(68719476736));
}

TEST(BatchArguments, PictureThreads) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--threads", "a.gif"}, {"--threads", "0", "a.gif"}, {"--threads=257", "a.gif"},
             {"--threads=x", "a.gif"}, {"--threads="}})
        EXPECT_THROW(ParseBatchArguments(args), EUsageError);
    // hardware_concurrency may return 0, so the expectations assume at least one core.
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    struct Case {
        std::vector<std::string> Args;
        int Threads;
    } cases[] = {
        {{"--threads", "3", "a.gif", "b.gif"}, 3},
        {{"--threads=5", "-j", "2", "a.gif"}, 5},
        {{"-j", "4", "a.gif"}, 4},  // one file: -j goes to its pictures
        {{"a.gif"}, cores},
        {{"-j", "1", "a.gif", "b.gif"}, cores},
        {{"-j", "2", "a.gif", "b.gif", "c.gif"}, std::max(1, cores / 2)},
        {{"-j", "64", "a.gif", "b.gif"}, std::max(1, cores / 2)},
    };
    // The expected values are these. An explicit --threads wins over -j, and a single file gets -j
    // as its picture threads. Several files run one at a time with -j 1 get every core. With -j 2
    // on three files, or -j 64 on two, the cores are halved.
    for (const Case& c : cases) {
        const TBatchOptions o = ParseBatchArguments(c.Args);
        EXPECT_EQ(PictureThreads(o), c.Threads) << c.Args.front();
    }
    EXPECT_NE(BatchUsage().find("--threads N"), std::string::npos);
}

TEST_F(BatchCliTest, ExitStatusAndSummary) {
    struct Case { std::vector<std::string> args; int status; const char* summary; };
    const Case cases[] = {
        {{In("a.gif"), In("b.gif")}, 0, "converted 2 of 2"},
        {{In("a.gif"), In("bad.gif")}, 1, "converted 1 of 2"},
        {{In("a.gif"), (Dir / "in").string(), In("missing.gif")}, 1, "converted 1 of 3"},
        {{"--bogus"}, 2, ""},
        {{"--help"}, 0, ""},
    };
    // An empty summary is found at position 0 of any output, so the --bogus and --help cases check
    // only the exit status.
    for (const auto& c : cases) {
        EXPECT_EQ(Main(c.args), c.status) << c.args[0];
        EXPECT_NE(Out.str().find(c.summary), std::string::npos) << Out.str();
    }
    Main({In("bad.gif")});
    EXPECT_NE(Err.str().find("bad.gif: Not a GIF"), std::string::npos) << Err.str();
    Main({(Dir / "in").string()});
    EXPECT_NE(Err.str().find("is a folder"), std::string::npos);
}

TEST_F(BatchCliTest, OutputFolderSkipAndCompress) {
    EXPECT_EQ(Main({"-o", (Dir / "out").string(), "--compress", In("a.gif")}), 0);
    std::ifstream f(Dir / "out" / "a.swf");
    std::string content((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(content, "CWS a.gif");

    EXPECT_EQ(Main({In("c.gif")}), 0);  // default: beside the source
    EXPECT_TRUE(fs::exists(Dir / "in" / "c.swf"));

    // The file a.swf already exists in out from the first call, so only b.gif is converted. The
    // status stays 0 and the summary counts 1 of 2.
    EXPECT_EQ(Main({"--skip-existing", "-o", (Dir / "out").string(), In("a.gif"), In("b.gif")}), 0);
    EXPECT_NE(Out.str().find("skipped"), std::string::npos);
    EXPECT_NE(Out.str().find("converted 1 of 2"), std::string::npos);
}

TEST_F(BatchCliTest, ParallelRunKeepsResultOrder) {
    TBatchOptions o;
    o.Jobs = 3;
    // The condition i % 4 == 2 makes files 2, 6 and 10 fail, so results must keep those failures
    // at their input places even though three jobs run at once.
    for (int i = 0; i < 12; ++i) o.Files.push_back(In(i % 4 == 2 ? "bad.gif" : "a.gif"));
    o.OutputDir = (Dir / "out").string();
    std::set<int> seen;
    std::mutex m;
    // The progress callback may be called from several workers at once, hence the mutex around
    // seen and the expectations.
    auto results = RunBatch(o, Fake(), [&](int done, int total) {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_EQ(total, 12);
        seen.insert(done);
    });
    ASSERT_EQ(results.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(results[size_t(i)].Outcome, i % 4 == 2 ? TBatchOutcome::Failed : TBatchOutcome::Converted);
        EXPECT_EQ(results[size_t(i)].Source, o.Files[size_t(i)]);
    }
    // Twelve distinct done values mean each finished file reported a different count.
    EXPECT_EQ(seen.size(), 12u);
}

// A converter that cannot be made ends the run with its reason before any
// file is touched; a stop signal ends it with 128 + the signal.
TEST_F(BatchCliTest, SetUpFailureAndStopSignalEndTheRun) {
    auto failing = [](const TBatchOptions&) -> std::unique_ptr<TFileConverter> {
        throw EFCreateError("Cannot create a temporary folder in \"/nowhere\". No such file or directory");
    };
    Out.str("");
    Err.str("");
    // The factory throws before any file is converted. BatchMain returns 1 and prints the reason
    // once, after the program's name prefix.
    EXPECT_EQ(BatchMain({"-j", "2", In("a.gif")}, failing, Out, Err, false), 1);
    EXPECT_EQ(Err.str(), "quorvane-cli: Cannot create a temporary folder in \"/nowhere\". "
                         "No such file or directory\n");
    EXPECT_FALSE(fs::exists(Dir / "in" / "a.swf"));

    // The signal arrives while the second file converts: that file and the
    // ones after it are not written.
    struct SignallingConverter : FakeConverter {
        int Calls = 0;
        SignallingConverter() : FakeConverter(false) {}
        bool Convert(const std::string& source, const std::string& output) override {
            // With -j 1 below, files are converted in order, so the second call is for b.gif.
            if (++Calls == 2) {
                RaiseStopSignal(SIGTERM);
                OnFrame();  // the converter's next step sees it
            }
            return FakeConverter::Convert(source, output);
        }
    };
    auto signalling = [](const TBatchOptions&) { return std::make_unique<SignallingConverter>(); };
    Out.str("");
    Err.str("");
    // 143 is 128 plus 15, the number of SIGTERM.
    EXPECT_EQ(BatchMain({"-j", "1", In("a.gif"), In("b.gif"), In("c.gif")}, signalling, Out, Err, false), 143);
    // The stop is cleared at once so it does not reach later tests in the same process.
    ClearStopSignal();
    EXPECT_EQ(Err.str(), "quorvane-cli: terminated\n");
    EXPECT_TRUE(fs::exists(Dir / "in" / "a.swf"));
    EXPECT_FALSE(fs::exists(Dir / "in" / "b.swf"));
    EXPECT_FALSE(fs::exists(Dir / "in" / "c.swf"));
}
