/*
 * Builds real source files in a scratch folder, runs RunConversion over them with a host that logs
 * every UI call and a converter that fails or throws according to the file name, then checks
 * counts, per-file outcomes, output files and the order of host events. Each fixture test shares
 * one FakeHost and one Calls list across its runs, so a test clears them itself before a later run
 * when the counts matter. The free-standing test covers the status, closing and path helpers on
 * their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/ConversionRun.h"
#include "app/OutputPaths.h"
#include "platform/Exceptions.h"
#include "platform/StopSignals.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;
using namespace qv;
using qv::test::TScratchDir;

namespace {

// Records what the run shows; Esc can be "pressed" while a given file converts.
struct FakeHost : TConversionHost {
    // Ordered log of every host call; tests compare its first five entries and its last two, so
    // any change to the order of calls breaks them.
    std::vector<std::string> Events;
    // Set by the converter while a file converts, or by a test before a run; StopRequested reports
    // it and ClearStopRequest resets it, which is how a test sees that a stop was honoured.
    bool Stop = false;
    // Stays empty when the run shows no closing message, as in command-line mode or when the run
    // ends by an exception.
    std::string Closing;
    void SetStatusText(const std::string& t) override { Events.push_back("status:" + t); }
    void SetProgressVisible(bool v) override { Events.push_back(v ? "bar:show" : "bar:hide"); }
    void SetProgress(int p) override { Events.push_back("bar:" + std::to_string(p)); }
    void ProcessMessages() override { Events.push_back("messages"); }
    bool StopRequested() override { return Stop; }
    void ClearStopRequest() override { Stop = false; }
    void ShowClosingMessage(const std::string& t) override { Closing = t; }
};

// Writes the output file; "bad" sources fail to load; "boom" raises.
struct FakeConverter : TFileConverter {
    FakeHost* Host;
    std::vector<std::string>* Calls;
    // Compared with the size of the shared Calls list, which keeps growing across runs until a
    // test clears it; 0 never matches because the size is at least 1 once a call is recorded.
    int StopDuring;  // 1-based call number during which Esc is pressed
    std::string Reason;
    std::string LastLoadError() const override { return Reason; }
    FakeConverter(FakeHost* h, std::vector<std::string>* c, int stopDuring)
        : Host(h), Calls(c), StopDuring(stopDuring) {}
    bool Convert(const std::string& source, const std::string& output) override {
        Calls->push_back(source + " -> " + output);
        // Set before the failure checks, so a stop requested while a bad or throwing file converts
        // still takes effect.
        if (int(Calls->size()) == StopDuring) Host->Stop = true;
        if (source.find("boom") != std::string::npos) throw Exception("disk full");
        if (source.find("bad") != std::string::npos) {
            Reason = "not a GIF";
            return false;
        }
        // The output is written only on success, so whether the .swf exists tells which files were
        // converted.
        std::ofstream(output) << "movie";
        return true;
    }
};

class ConversionRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = Scratch.Dir();
        fs::create_directories(Dir);
        // All outputs land at Dir/<name>.swf because the output name keeps no folder part of the
        // source.
        Settings.OutputFolder = Dir.string();
    }

    // Sources are made as empty files under Dir/src, keeping their folder
    // part ("/x/a.gif" becomes Dir/src/x/a.gif), except those named "missing".
    TConversionSummary Run(const std::vector<std::string>& names, int stopDuring = 0) {
        std::vector<std::string> files;
        for (const std::string& name : names) {
            // relative_path drops the root, so an absolute name nests under Dir/src instead of
            // replacing it.
            const fs::path file = Dir / "src" / fs::path(name).relative_path();
            if (name.find("missing") == std::string::npos) {
                fs::create_directories(file.parent_path());
                std::ofstream(file) << "";
            }
            files.push_back(file.string());
        }
        // Every converter made by the factory shares the fixture's Host and Calls, so stop
        // requests and call counts carry over between files.
        return RunConversion(files, Settings, Host, [&] {
            return std::make_unique<FakeConverter>(&Host, &Calls, stopDuring);
        });
    }

    TScratchDir Scratch{"run"};
    fs::path Dir;
    TConversionSettings Settings;
    FakeHost Host;
    std::vector<std::string> Calls;
};

}  // namespace

TEST(ConversionTexts, StatusClosingAndNames) {
    // The file argument is zero-based: index 1 of 5 is shown as file 2.
    EXPECT_EQ(ConversionStatusText(1, 5), "正在转换：文件   2 /  5");
    EXPECT_EQ(ClosingMessageText(2, 3), "2 /  3 个文件已经被成功转换。                  ");
    struct Case { const char* folder; const char* dir; };
    // Any number of trailing slashes becomes exactly one; the root stays "/".
    const Case dirs[] = {{"/out", "/out/"}, {"/out/", "/out/"}, {"/out//", "/out/"}, {"/", "/"}};
    for (const auto& c : dirs) EXPECT_EQ(OutputDir(c.folder), c.dir) << c.folder;
    struct Name { const char* source; const char* output; };
    // Only the last extension is replaced, a dot in a folder name is not an extension, and the
    // source folder is dropped in favour of the given one.
    const Name names[] = {{"/gifs/anim.beta.gif", "/o/anim.beta.swf"},
                          {"/gifs/plain", "/o/plain.swf"},
                          {"rel.GIF", "/o/rel.swf"},
                          {"/a.b/noext", "/o/noext.swf"}};
    for (const auto& n : names) EXPECT_EQ(OutputFileName("/o/", n.source), n.output) << n.source;
}

TEST_F(ConversionRunTest, SecondFileNotAGifIsSkippedSilently) {
    auto s = Run({"/x/one.gif", "/x/bad.gif", "/x/three.gif"});
    EXPECT_EQ(s.Converted, 2);
    EXPECT_EQ(Host.Closing, ClosingMessageText(2, 3));
    EXPECT_TRUE(fs::exists(Dir / "one.swf"));
    EXPECT_FALSE(fs::exists(Dir / "bad.swf"));
    // Order of events for the first file, and the reset at the end.
    const std::vector<std::string> head = {"bar:0", "bar:show", "status:正在转换：文件   1 /  3",
                                           "bar:33", "messages"};
    // After the first of three files the bar reads 33, since 1 of 3 is 33 percent rounded down.
    EXPECT_EQ(std::vector<std::string>(Host.Events.begin(), Host.Events.begin() + 5), head);
    EXPECT_EQ(Host.Events[Host.Events.size() - 2], "bar:hide");
    EXPECT_EQ(Host.Events.back(), "status:");
}

TEST_F(ConversionRunTest, SkipExistingAndSameFileTwice) {
    Settings.SkipExisting = true;
    // Both sources map to Dir/a.swf, so with SkipExisting the second is skipped without calling
    // the converter.
    auto s = Run({"/x/a.gif", "/y/a.gif"});  // the second finds the first one's output
    EXPECT_EQ(s.Converted, 1);
    EXPECT_EQ(Calls.size(), 1u);
    Calls.clear();
    s = Run({"/x/a.gif"});
    EXPECT_EQ(s.Converted, 0);
    EXPECT_EQ(Host.Closing, ClosingMessageText(0, 1));

    Settings.SkipExisting = false;  // overwrite: converted twice
    Calls.clear();
    s = Run({"/x/a.gif", "/x/a.gif"});
    EXPECT_EQ(s.Converted, 2);
}

TEST_F(ConversionRunTest, StopRequestHonouredBeforeTheNextFile) {
    // The stop set during call 2 lets file 2 finish, so 2 of 5 are converted and files 3 to 5 are
    // never started.
    auto s = Run({"/1.gif", "/2.gif", "/3.gif", "/4.gif", "/5.gif"}, /*stopDuring=*/2);
    EXPECT_EQ(s.Converted, 2);
    EXPECT_TRUE(s.Stopped);
    EXPECT_FALSE(Host.Stop);  // cleared when honoured
    EXPECT_EQ(Host.Closing, ClosingMessageText(2, 5));

    Host.Stop = true;  // Esc while idle stops the next run before its first file
    s = Run({"/1.gif"});
    EXPECT_EQ(s.Converted, 0);
    EXPECT_EQ(Host.Closing, ClosingMessageText(0, 1));
}

TEST_F(ConversionRunTest, MissingOutputFolderFallsBackAndErrorsEndTheRun) {
    // Settings is updated in place: a run with no files still replaces a missing output folder
    // with the default.
    Settings.OutputFolder = (Dir / "deleted").string();
    Settings.CommandLineMode = true;
    std::vector<std::string> none;
    Run(none);
    EXPECT_EQ(Settings.OutputFolder, DefaultOutputFolder());
    EXPECT_TRUE(Host.Closing.empty());  // command line: no closing message

    Settings.OutputFolder = Dir.string();
    Settings.CommandLineMode = false;
    Host.Closing.clear();
    // The exception leaves the run at the second file: one.swf is written, three.swf is not, and
    // the status bar is still reset.
    EXPECT_THROW(Run({"/x/one.gif", "/x/boom.gif", "/x/three.gif"}), Exception);
    EXPECT_TRUE(Host.Closing.empty());
    EXPECT_EQ(Host.Events.back(), "status:");
    EXPECT_TRUE(fs::exists(Dir / "one.swf"));
    EXPECT_FALSE(fs::exists(Dir / "three.swf"));
}

TEST_F(ConversionRunTest, MovieNeverWrittenOverItsSource) {
    Settings.OutputFolder = (Dir / "src").string();
    // The source and its output are the same path, so the file is refused before the converter is
    // called.
    auto s = Run({"/same.swf"});
    EXPECT_EQ(s.Converted, 0);
    EXPECT_TRUE(Calls.empty());
    ASSERT_EQ(s.Files.size(), 1u);
    EXPECT_EQ(s.Files[0].Reason, "the movie would overwrite the file itself");
}

TEST_F(ConversionRunTest, EachFileHasItsOutcomeAndReason) {
    auto s = Run({"/x/one.gif", "/x/bad.gif", "/x/missing.gif"});
    ASSERT_EQ(s.Files.size(), 3u);
    EXPECT_TRUE(s.Files[0].Converted);
    EXPECT_EQ(s.Files[0].Output, (Dir / "one.swf").string());
    EXPECT_FALSE(s.Files[1].Converted);
    EXPECT_EQ(s.Files[1].Reason, "not a GIF");
    EXPECT_FALSE(s.Files[2].Converted);
    EXPECT_EQ(s.Files[2].Reason, "no such file");
    EXPECT_EQ(Calls.size(), 2u);  // a missing file never reaches the converter
}

// The run hands the converter a hook that processes window messages between
// the steps of a file; a stop signal seen there ends the run after that step.
TEST_F(ConversionRunTest, FrameHookProcessesMessagesAndSeesStopSignals) {
    struct FrameConverter : TFileConverter {
        int Frames = 3;
        bool Convert(const std::string&, const std::string& output) override {
            // OnFrame is the hook handed to the converter; each call makes the host process
            // messages once.
            for (int i = 0; i < Frames; ++i) OnFrame();
            std::ofstream(output) << "movie";
            return true;
        }
    };
    auto make = [] { return std::make_unique<FrameConverter>(); };
    std::vector<std::string> files = {(Dir / "a.gif").string()};
    std::ofstream(files[0]) << "";
    RunConversion(files, Settings, Host, make);
    // One message pass per file plus one per frame hook call: 1 + 3.
    EXPECT_EQ(std::count(Host.Events.begin(), Host.Events.end(), "messages"), 1 + 3);

    // A pending SIGTERM makes the hook throw EInterrupted with status 143, that is 128 plus the
    // signal number 15.
    RaiseStopSignal(SIGTERM);
    try {
        RunConversion(files, Settings, Host, make);
        ADD_FAILURE() << "no interruption";
    } catch (const EInterrupted& e) {
        EXPECT_EQ(e.ExitStatus(), 143);
    }
    // Cleared so the pending signal does not interrupt later tests.
    ClearStopSignal();
    EXPECT_EQ(Host.Events.back(), "status:");  // the status bar is reset
}
