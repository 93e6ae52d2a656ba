// Sound files made by sox and lame, described by our readers as ffprobe
// describes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "media/ID3v1.h"
#include "media/ID3v2.h"
#include "media/MPEGaudio.h"
#include "media/SoundReader.h"
#include "tests/support/ExternalTool.h"

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::test;

namespace {

// Every field starts at zero and is set only when ffprobe prints its key, so a value that ffprobe
// did not print compares as zero in the assertions.
struct TProbe {
    int Channels = 0;
    uint32_t Rate = 0;
    double Duration = 0;
};

// ffprobe's channels, sampling rate and duration of the first audio stream.
TProbe Probe(const fs::path& file, const fs::path& dir) {
    // Both files sit in the test's own folder. The same probe.txt is rewritten on every call, so
    // each result is parsed at once. When ffprobe exits non-zero, tools.log holds its errors and
    // is printed with the failure.
    const fs::path out = dir / "probe.txt", log = dir / "tools.log";
    TProbe p;
    // The default writer with nw=1 prints bare key=value lines without section wrappers, one line
    // for each requested entry, for example "channels=2", "sample_rate=44100" and
    // "duration=1.000000".
    EXPECT_EQ(RunTool({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                       "stream=channels,sample_rate:format=duration", "-of", "default=nw=1", file.string()},
                      out, log),
              0)
        << ReadTextFile(log);
    std::stringstream s(ReadTextFile(out));
    for (std::string line; std::getline(s, line);) {
        // Lines without '=' are skipped. The value is everything after the first '=', so
        // "sample_rate=44100" gives Rate 44100. A value that is not numeric makes std::stoi or
        // std::stod throw, which fails the test.
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "channels") p.Channels = std::stoi(value);
        if (key == "sample_rate") p.Rate = uint32_t(std::stoul(value));
        if (key == "duration") p.Duration = std::stod(value);
    }
    return p;
}

// Gives each test a scratch folder named after the process id and the test name. Different tests,
// and concurrent runs of the binary, therefore never share generated files or tools.log.
class SoundTools : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() / ("qv-soundtools-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(Dir);
    }
    void TearDown() override {
        // After a failure the folder is kept so the generated files and tools.log can be
        // inspected; otherwise it is removed with everything in it.
        if (!HasFailure()) fs::remove_all(Dir);
    }
    // One second of two tones made by sox, with the sox output options.
    fs::path MakeWave(const std::string& name, const std::vector<std::string>& options) {
        const fs::path wav = Dir / name;
        // "-n" means no input file. Options placed before the output path are taken as the output
        // file's format, and the synth effect follows the path. A sox failure is only recorded
        // with EXPECT, so the path is still returned, and later reads of the missing file fail.
        std::vector<std::string> args = {"sox", "-n"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(wav.string());
        for (const char* a : {"synth", "1.0", "sine", "440", "sine", "660"}) args.push_back(a);
        EXPECT_EQ(RunTool(args, {}, Dir / "tools.log"), 0) << ReadTextFile(Dir / "tools.log");
        return wav;
    }
    fs::path Dir;
};

}  // namespace

TEST_F(SoundTools, WaveFilesFromSox) {
    QV_REQUIRE_TOOLS("sox", "ffprobe");
    struct Case {
        const char* rate;
        const char* bits;
        const char* channels;
        const char* encoding;
    };
    const Case cases[] = {
        {"8000", "8", "1", "unsigned-integer"},   {"11025", "8", "2", "unsigned-integer"},
        {"22050", "16", "1", "signed-integer"},   {"44100", "16", "2", "signed-integer"},
        {"48000", "24", "2", "signed-integer"},   {"32000", "32", "1", "signed-integer"},
        {"44100", "32", "2", "floating-point"},   {"5512", "16", "1", "signed-integer"},
    };
    for (const Case& c : cases) {
        // The name encodes the case. For example, the first case gives
        // "w8000-8-1unsigned-integer.wav", so every case writes its own file.
        const std::string name = std::string("w") + c.rate + "-" + c.bits + "-" + c.channels + c.encoding + ".wav";
        SCOPED_TRACE(name);
        const fs::path wav = MakeWave(name, {"-r", c.rate, "-b", c.bits, "-c", c.channels, "-e", c.encoding});
        const TProbe p = Probe(wav, Dir);
        TWaveReader w(wav.string());
        EXPECT_EQ(w.Channels(), p.Channels);
        EXPECT_EQ(w.SamplesPerSec(), p.Rate);
        EXPECT_EQ(w.BitsPerSample(), std::stoi(c.bits));
        // The tolerance is one sample period plus 1e-6 for ffprobe's printed rounding. At 5512 Hz
        // that is about 0.000182 s.
        EXPECT_NEAR(w.Duration(), p.Duration, 1.0 / p.Rate + 1e-6);
        // Each file holds one second, so its sample count equals the rate, for example 8000
        // samples for the first case.
        EXPECT_EQ(w.SampleCount(), uint32_t(std::stoul(c.rate)));
    }
}

TEST_F(SoundTools, MP3FilesFromLame) {
    QV_REQUIRE_TOOLS("sox", "lame", "ffprobe");
    const fs::path wav = MakeWave("source.wav", {"-r", "44100", "-b", "16", "-c", "2"});
    struct Case {
        const char* name;
        std::vector<std::string> lame;
        bool vbr;        // a Xing header
        uint8_t version; // raw version code
    };
    const Case cases[] = {
        {"cbr-info", {"-b", "128"}, false, kMPEGVersion1},
        {"cbr-no-tag", {"-t", "-b", "128"}, false, kMPEGVersion1},
        {"vbr-stereo", {"-V", "4"}, true, kMPEGVersion1},
        {"vbr-mono-22k", {"-V", "5", "--resample", "22.05", "-m", "m"}, true, kMPEGVersion2},
        {"cbr-11k", {"-b", "24", "--resample", "11.025"}, false, kMPEGVersion25},
        {"cbr-8k-mono", {"-b", "16", "--resample", "8", "-m", "m"}, false, kMPEGVersion25},
        {"cbr-16k-mono", {"-b", "32", "--resample", "16", "-m", "m"}, false, kMPEGVersion2},
        {"cbr-24k", {"-b", "48", "--resample", "24"}, false, kMPEGVersion2},
        {"cbr-32k", {"-b", "96", "--resample", "32"}, false, kMPEGVersion1},
        {"cbr-48k-mono", {"-b", "192", "--resample", "48", "-m", "m"}, false, kMPEGVersion1},
        {"vbr-48k", {"-V", "2", "--resample", "48"}, true, kMPEGVersion1},
        {"tagged",
         {"-b", "128", "--add-id3v2", "--tt", "Title", "--ta", "Artist", "--tl", "Album", "--ty", "2001", "--tn",
          "3/12", "--tg", "Rock"},
         false, kMPEGVersion1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path mp3 = Dir / (std::string(c.name) + ".mp3");
        std::vector<std::string> args = {"lame", "--quiet"};
        args.insert(args.end(), c.lame.begin(), c.lame.end());
        args.push_back(wav.string());
        args.push_back(mp3.string());
        // ASSERT ends the test when lame fails, because every later check needs the file.
        ASSERT_EQ(RunTool(args, {}, Dir / "tools.log"), 0) << ReadTextFile(Dir / "tools.log");
        const TProbe p = Probe(mp3, Dir);

        TMPEGaudio m;
        ASSERT_TRUE(m.ReadFromFile(mp3.string()));
        ASSERT_TRUE(m.Frame().Found);
        const TMPEGFrameHeader& h = m.Frame().Header;
        EXPECT_EQ(h.VersionID, c.version);
        EXPECT_EQ(h.LayerID, kMPEGLayer3);
        EXPECT_EQ(h.ModeID == kMPEGModeMono ? 1 : 2, p.Channels);
        EXPECT_EQ(m.SampleRate(), p.Rate);
        EXPECT_EQ(m.VBR().Found, c.vbr);
        // Within one frame; the constant-bit-rate estimate also counts the
        // LAME "Info" frame (an empty first frame) and an ID3v1 tag.
        const double frame = double(MPEGSamplesPerFrame(h.VersionID, h.LayerID)) / m.SampleRate();
        // Worked example for a 128 kbit/s file at 44.1 kHz. An ID3v1 tag adds 128 × 8 / 128 / 1000
        // = 0.008 s, and an empty first frame adds 1152 / 44100 ≈ 0.026 s, on top of one frame
        // plus 1%. With a Xing header, nothing extra is allowed.
        double extra = 0;
        if (!m.VBR().Found) {
            if (m.Frame().EmptyFrame) extra += frame;
            if (m.ID3v1().Exists()) extra += 128.0 * 8 / m.BitRate() / 1000;
        }
        EXPECT_NEAR(m.Duration(), p.Duration, frame * 1.01 + extra);

        // The wave reader is given the MP3 file itself. It must report the same channels and rate
        // as ffprobe, and the samples per frame of the header found by TMPEGaudio.
        TWaveReader w(mp3.string());
        EXPECT_EQ(w.Channels(), p.Channels);
        EXPECT_EQ(w.SamplesPerSec(), p.Rate);
        EXPECT_EQ(w.SamplesPerFrame(), MPEGSamplesPerFrame(h.VersionID, h.LayerID));
    }
    // The tagged file: ID3v1 texts; lame's ID3v2.3 frames hold UTF-16
    // texts, which stay undecoded, except the Latin-1 genre.
    TMPEGaudio tagged;
    // This reads the file written by the "tagged" case of the loop above. It therefore has to come
    // after the loop, and it is reached only when every case passed its ASSERTs.
    ASSERT_TRUE(tagged.ReadFromFile((Dir / "tagged.mp3").string()));
    EXPECT_TRUE(tagged.ID3v1().Exists());
    EXPECT_EQ(tagged.ID3v1().Title(), "Title");
    EXPECT_EQ(tagged.ID3v1().Artist(), "Artist");
    EXPECT_EQ(tagged.ID3v1().Album(), "Album");
    EXPECT_EQ(tagged.ID3v1().Year(), "2001");
    // lame's "--tn 3/12" leaves track 3 in the ID3v1 tag.
    EXPECT_EQ(tagged.ID3v1().Track(), 3);
    // 17 is the standard ID3v1 genre number for Rock, which was given with --tg.
    EXPECT_EQ(tagged.ID3v1().GenreID(), 17);
    EXPECT_TRUE(tagged.ID3v2().Exists());
    EXPECT_EQ(tagged.ID3v2().VersionID(), 3);
    EXPECT_EQ(tagged.ID3v2().Genre(), "Rock");
    // A size above 10, the length of the ID3v2 header, shows that the tag holds frames.
    EXPECT_GT(tagged.ID3v2().Size(), 10u);
}
