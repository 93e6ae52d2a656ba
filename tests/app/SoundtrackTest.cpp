/*
 * Tests how a soundtrack file, MP3 or WAV, is loaded, checked and cut into per-frame stream
 * blocks. It also tests how a converter given that soundtrack adds sound tags to the SWF movie,
 * and the batch program's --sound option. Where external tools exist, ffprobe and ffmpeg must read
 * the movie's audio as the source, and the player must render the same pictures. Inputs are made
 * in memory: Frames repeats an MPEG frame header with filler, Riff wraps a format chunk and
 * samples as a WAVE file, and Tags splits a written movie into tag codes and bodies. Each fixture
 * test works in its own folder under the system temporary path, removed only when the test passed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "app/BatchCli.h"
#include "app/GifConverter.h"
#include "app/Soundtrack.h"
#include "media/MPEGaudio.h"
#include "media/SoundReader.h"
#include "platform/Stream.h"
#include "swf/SWFObject.h"
#include "swf/SWFSound.h"
#include "swf/SWFTools.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/Player.h"

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::test;

namespace {

using Bytes = std::vector<uint8_t>;

// Takes a by value and appends b, so calls nest into a chain: Cat(Cat(x, y), z).
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// count frames of one header, each filled with its index.
Bytes Frames(int count, const uint8_t header[4], uint16_t length) {
    // Each frame is length bytes: the 4 header bytes, then length - 4 copies of its index
    // truncated to a byte. So Frames(10, kMP3, 417) gives 4170 bytes, and length must be at least
    // 4.
    Bytes out;
    for (int i = 0; i < count; ++i) {
        out.insert(out.end(), header, header + 4);
        out.insert(out.end(), size_t(length - 4), uint8_t(i));
    }
    return out;
}

// MPEG-1 Layer III 128 kbit/s 44,100 Hz stereo (417 bytes); Layer II at
// the same rate (417 bytes); MPEG-1 Layer III at 48 kHz (384 bytes).
constexpr uint8_t kMP3[4] = {0xFF, 0xFB, 0x90, 0x00};
constexpr uint8_t kLayer2[4] = {0xFF, 0xFD, 0x80, 0x00};
constexpr uint8_t kMP3At48k[4] = {0xFF, 0xFB, 0x94, 0x00};

// Builds RIFF, then the size of everything after the first 8 bytes, then WAVE, fmt and data
// chunks. The fmt chunk's size is written as a single byte, so fmt must be under 256 bytes. A pad
// byte follows odd-sized data, since RIFF chunks are word-aligned. Example: a 16-byte fmt and 400
// data bytes give a body of 12 + 16 + 8 + 400 = 436 bytes.
Bytes Riff(const Bytes& fmt, const Bytes& data) {
    Bytes body = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', uint8_t(fmt.size()), 0, 0, 0};
    body = Cat(body, fmt);
    const uint32_t n = uint32_t(data.size());
    body = Cat(body, {'d', 'a', 't', 'a', uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
    body = Cat(body, data);
    if (n & 1) body.push_back(0);
    const uint32_t size = uint32_t(body.size());
    return Cat({'R', 'I', 'F', 'F', uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)}, body);
}

Bytes PCM(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    // Byte rate and block align come from the other fields. For 48000 Hz, 2 channels, 16 bits:
    // 192000 bytes per second and 4 bytes per block.
    TWaveFormat f{tag, channels, rate, rate * channels * bits / 8, uint16_t(channels * bits / 8), bits};
    return WriteWaveFormat(f);
}

class SoundtrackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid and the test's name keep concurrent runs and tests out of each other's folders.
        Dir = fs::temp_directory_path() / ("qv-sound-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(Dir);
    }
    void TearDown() override {
        // A failed test leaves its files behind for inspection.
        if (!HasFailure()) fs::remove_all(Dir);
    }
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = (Dir / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return path;
    }
    fs::path Dir;
};

}  // namespace

TEST_F(SoundtrackTest, FaultsNameTheFileAndTheReason) {
    struct Case {
        const char* name;
        Bytes bytes;
        TSoundtrackFault fault;
        const char* part;  // the number the message names, if any
    };
    // noise.mp3 and noise.bin hold the same bytes but expect different faults, so the file's name
    // decides between NoMPEGFrame and NotAudio. An empty part matches any message, leaving only
    // the fault and the leading path to check.
    const Case cases[] = {
        {"picture.gif", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}, TSoundtrackFault::NotAudio, ""},
        {"noise.mp3", Bytes(5000, 0x12), TSoundtrackFault::NoMPEGFrame, ""},
        {"noise.bin", Bytes(5000, 0x12), TSoundtrackFault::NotAudio, ""},
        {"layer2.mp3", Frames(8, kLayer2, 417), TSoundtrackFault::NotLayer3, "Layer 2"},
        {"48k.mp3", Frames(8, kMP3At48k, 384), TSoundtrackFault::UnsupportedRate, "48000 Hz"},
        {"48k.wav", Riff(PCM(1, 2, 48000, 16), Bytes(400, 0)), TSoundtrackFault::UnsupportedRate, "48000 Hz"},
        {"24bit.wav", Riff(PCM(1, 2, 44100, 24), Bytes(600, 0)), TSoundtrackFault::UnsupportedSampleSize, "24-bit"},
        {"adpcm.wav", Riff(PCM(2, 1, 22050, 4), Bytes(600, 0)), TSoundtrackFault::UnsupportedWaveFormat, "format 2"},
        {"float.wav", Riff(PCM(3, 1, 22050, 32), Bytes(600, 0)), TSoundtrackFault::UnsupportedWaveFormat, "format 3"},
        {"surround.wav", Riff(PCM(1, 6, 44100, 16), Bytes(600, 0)), TSoundtrackFault::UnsupportedChannels, "6 channels"},
        {"empty.wav", Riff(PCM(1, 1, 11025, 8), {}), TSoundtrackFault::NoSamples, ""},
        {"nothing.wav", {}, TSoundtrackFault::NotAudio, ""},
    };
    for (const Case& c : cases) {
        const std::string path = Write(c.name, c.bytes);
        try {
            LoadSoundtrack(path);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ESoundtrackError& e) {
            EXPECT_EQ(e.Fault(), c.fault) << c.name << ": " << e.Message();
            EXPECT_EQ(e.Message().rfind(path + ": ", 0), 0u) << e.Message();
            EXPECT_NE(e.Message().find(c.part), std::string::npos) << e.Message();
        }
    }
    // A missing file's message is exactly the path plus the fault's standard text, with nothing
    // else.
    try {
        LoadSoundtrack((Dir / "missing.mp3").string());
        ADD_FAILURE() << "missing file accepted";
    } catch (const ESoundtrackError& e) {
        EXPECT_EQ(e.Fault(), TSoundtrackFault::CannotRead);
        EXPECT_EQ(e.Message(), (Dir / "missing.mp3").string() + ": " + SoundtrackFaultText(TSoundtrackFault::CannotRead));
    }
}

TEST_F(SoundtrackTest, MP3FramesAsTheyAre) {
    // An ID3v2 tag, an Info frame, 10 audio frames, an ID3v1 tag.
    Bytes info = Frames(1, kMP3, 417);
    // Zeroes the Info frame's body and puts the tag at offset 36. That is 4 header bytes plus the
    // 32 bytes of MPEG-1 stereo side information.
    std::fill(info.begin() + 4, info.end(), 0);
    std::copy_n("Info", 4, info.begin() + 36);
    const Bytes audio = Frames(10, kMP3, 417);
    // A 10-byte ID3v2 header declaring 5 bytes of tag body, followed by those 5 zero bytes.
    Bytes id3v2 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0};
    Bytes id3v1(128, 0);
    std::copy_n("TAG", 3, id3v1.begin());
    const std::string path = Write("song.MP3", Cat(Cat(Cat(id3v2, info), audio), id3v1));
    auto t = LoadSoundtrack(path);
    EXPECT_EQ(t->Format, kSWFSoundMP3);
    EXPECT_EQ(t->SampleRate, 44100u);
    EXPECT_EQ(t->RateCode, kSWFRate44k);
    EXPECT_TRUE(t->Stereo);
    EXPECT_EQ(t->SamplesPerFrame, 1152);
    ASSERT_EQ(t->Frames.size(), 10u);
    // The ID3v2 tag and the Info frame are skipped: 15 + 417 = 432. The trailing ID3v1 tag is not
    // counted as a frame either.
    EXPECT_EQ(t->Frames[0].Offset, id3v2.size() + info.size());
    EXPECT_EQ(t->SampleCount(), 11520u);

    // Block k: whole frames ending by the end of movie frame k (3675
    // samples per frame at 12 frames per second); SeekSamples: where the
    // frame begins in the block's first MP3 frame.
    struct Block {
        // At 44100 Hz and 12 frames per second, movie frame k ends at (k + 1) x 3675 samples.
        // Block 0 holds 3 MP3 frames (3456 samples; 4 would be 4608). Block 1 ends by 7350 with
        // frames 3 to 5, seek 3675 - 3456 = 219. Block 2 ends by 11025 with frames 6 to 8, seek
        // 7350 - 6912 = 438. Block 3 holds the last frame, seek 11025 - 10368 = 657.
        uint16_t samples;
        int16_t seek;
        int firstFrame;
    };
    const Block want[] = {{3456, 0, 0}, {3456, 219, 3}, {3456, 438, 6}, {1152, 657, 9}};
    const auto blocks = SoundtrackBlocks(*t, 12.0f, 20);
    ASSERT_EQ(blocks.size(), 4u);  // the sound ends in the fourth frame
    for (size_t k = 0; k < 4; ++k) {
        // A block is the prefix from MP3StreamBlockPrefix followed by the raw MP3 frames
        // themselves, samples / 1152 of them, copied unchanged.
        const Bytes expected = Cat(MP3StreamBlockPrefix(want[k].samples, want[k].seek),
                                   Bytes(audio.begin() + want[k].firstFrame * 417,
                                         audio.begin() + (want[k].firstFrame + want[k].samples / 1152) * 417));
        EXPECT_EQ(blocks[k], expected) << "block " << k;
    }
    // A movie shorter than the sound cuts it.
    EXPECT_EQ(SoundtrackBlocks(*t, 12.0f, 2).size(), 2u);
}

TEST_F(SoundtrackTest, PCMSlicedByFrame) {
    Bytes samples;
    // Each sample is i stored low byte first, so every block's bytes can be told apart.
    for (int i = 0; i < 5000; ++i) {
        samples.push_back(uint8_t(i));
        samples.push_back(uint8_t(i >> 8));
    }
    auto t = LoadSoundtrack(Write("voice.wav", Riff(PCM(1, 1, 22050, 16), samples)));
    EXPECT_EQ(t->Format, kSWFSoundUncompressedLE);
    EXPECT_EQ(t->RateCode, kSWFRate22k);
    EXPECT_FALSE(t->Stereo);
    EXPECT_TRUE(t->Is16Bit);
    EXPECT_EQ(t->SampleCount(), 5000u);
    // 1837.5 samples per frame: frame k begins at floor(k x 1837.5).
    const auto blocks = SoundtrackBlocks(*t, 12.0f, 10);
    // The fourth movie frame would begin at 5512, past the 5000 samples. So the last block ends at
    // the sample count, and only 3 blocks come out of 10 movie frames.
    const size_t starts[] = {0, 1837, 3675, 5000};
    ASSERT_EQ(blocks.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(blocks[k], Bytes(samples.begin() + long(starts[k] * 2), samples.begin() + long(starts[k + 1] * 2)))
            << k;
}

namespace {

// Three whole-screen 8 x 6 frames, each a different colour index (1 to 3), each with a GIF delay
// of 25 hundredths of a second.
TGifPlan ThreeFrames() {
    TGifPlan plan;
    plan.Width = 8;
    plan.Height = 6;
    plan.GlobalMap = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
    for (uint8_t i = 0; i < 3; ++i) {
        TGifFramePlan f = SolidFrame(0, 0, 8, 6, uint8_t(i + 1));
        f.Delay = 25;
        plan.Frames.push_back(f);
    }
    return plan;
}

struct TTagRec {
    uint16_t Code;
    Bytes Body;
    // The defaulted equality lets whole tag lists be compared tag by tag.
    bool operator==(const TTagRec&) const = default;
};

std::vector<TTagRec> Tags(const std::string& fileName) {
    TMemoryStream file;
    file.LoadFromFile(fileName);
    TMemoryStream body;
    // Skips the SWF file header's signature, version and file length, and reads the rest as
    // stored, so the movie must not be compressed.
    body.WriteBuffer(file.Memory() + 8, file.Size() - 8);
    body.SetPosition(0);
    TBitsEngine e(body);
    // Frame size rectangle, then frame rate and frame count; the tags follow until the end.
    e.ReadRect();
    e.ReadWord();
    e.ReadWord();
    std::vector<TTagRec> tags;
    while (body.Position() < body.Size()) {
        const TSWFTagHeader h = ReadTagHeader(e);
        tags.push_back({h.TagID, e.ReadBytes(h.Length)});
    }
    return tags;
}

int ShowFrameCount(const std::string& fileName) {
    int n = 0;
    // Counts ShowFrame tags, one per movie frame.
    for (const TTagRec& t : Tags(fileName)) n += t.Code == tagShowFrame;
    return n;
}

}  // namespace

// The movie with a soundtrack is the movie without one plus the stream
// head before everything and one block before each ShowFrame.
TEST_F(SoundtrackTest, MovieGainsOnlyTheSoundTags) {
    const std::string gif = (Dir / "a.gif").string();
    WriteGif(gif, ThreeFrames());
    const std::string plain = (Dir / "plain.swf").string(), sounded = (Dir / "sound.swf").string();
    TGifConverter().Convert(gif, plain);
    TGifConverterOptions options;
    // 40 MP3 frames of 1152 samples each give 46080 samples.
    options.Soundtrack = LoadSoundtrack(Write("s.mp3", Frames(40, kMP3, 417)));
    TGifConverter(options).Convert(gif, sounded);

    const auto without = Tags(plain), with = Tags(sounded);
    ASSERT_FALSE(with.empty());
    EXPECT_EQ(with[0].Code, tagSoundStreamHead2);
    // 44 kHz 16-bit stereo MP3; 3675 samples per frame; LatencySeek 0.
    EXPECT_EQ(with[0].Body, Bytes({0b0000'11'1'1, 0b0010'11'1'1, 0x5B, 0x0E, 0x00, 0x00}));
    std::vector<TTagRec> rest;
    int blocks = 0, showFrames = 0;
    for (size_t i = 1; i < with.size(); ++i) {
        if (with[i].Code == tagSoundStreamBlock) {
            ++blocks;
            // Checked first so that reading with[i + 1] stays in range.
            ASSERT_LT(i + 1, with.size());
            EXPECT_EQ(with[i + 1].Code, tagShowFrame) << "a block stands right before its frame";
            continue;
        }
        if (with[i].Code == tagShowFrame) ++showFrames;
        rest.push_back(with[i]);
    }
    // With the head and blocks removed, the remaining tags match the plain movie byte for byte.
    EXPECT_EQ(rest, without);
    EXPECT_GE(showFrames, 3);
    // 40 frames of 1152 samples fill 12 movie frames, more than the movie has.
    EXPECT_LT(showFrames, 12);
    EXPECT_EQ(blocks, showFrames);
    // A sound shorter than the movie: blocks only while it lasts.
    options.Soundtrack = LoadSoundtrack(Write("short.mp3", Frames(7, kMP3, 417)));
    TGifConverter(options).Convert(gif, sounded);
    int shortBlocks = 0;
    for (const TTagRec& t : Tags(sounded)) shortBlocks += t.Code == tagSoundStreamBlock;
    EXPECT_EQ(shortBlocks, 3);
}

TEST(SoundtrackCli, OptionAndUsage) {
    // --sound takes its value either as the next argument or after '='. A --sound with no value
    // after it, or an empty value after '=', is a usage error.
    auto o = ParseBatchArguments({"--sound", "a.mp3", "x.gif"});
    EXPECT_EQ(o.Sound, "a.mp3");
    EXPECT_EQ(ParseBatchArguments({"--sound=b.wav", "x.gif"}).Sound, "b.wav");
    EXPECT_EQ(ParseBatchArguments({"x.gif"}).Sound, "");
    EXPECT_THROW(ParseBatchArguments({"x.gif", "--sound"}), EUsageError);
    EXPECT_THROW(ParseBatchArguments({"--sound=", "x.gif"}), EUsageError);
    EXPECT_NE(BatchUsage().find("--sound FILE"), std::string::npos);
}

// A soundtrack that cannot be used stops the run before any movie is
// written, with exit status 2 and the file named.
TEST_F(SoundtrackTest, CliRefusesBadSoundBeforeWriting) {
    const std::string gif = (Dir / "a.gif").string();
    WriteGif(gif, ThreeFrames());
    const std::string bad = Write("bad.wav", Riff(PCM(1, 2, 48000, 16), Bytes(400, 0)));
    int made = 0;
    // Counts converters built, so the test can tell whether the run got as far as making one.
    auto factory = [&](const TBatchOptions& o) {
        ++made;
        TGifConverterOptions options;
        options.Soundtrack = o.Soundtrack;
        return std::make_unique<TGifConverter>(options);
    };
    std::ostringstream out, err;
    EXPECT_EQ(BatchMain({"--sound", bad, gif}, factory, out, err, false), 2);
    // Still 0: the soundtrack is loaded and refused before any converter exists.
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(fs::exists(Dir / "a.swf"));
    EXPECT_EQ(err.str(), "quorvane-cli: " + bad + ": has a sampling rate of 48000 Hz; an SWF movie carries "
                         "5512, 11025, 22050 or 44100 Hz\n");
    // A good one goes to every converter.
    const std::string good = Write("good.mp3", Frames(20, kMP3, 417));
    // Clears the refusal so the next run's error text can be seen on its own.
    err.str("");
    EXPECT_EQ(BatchMain({"-q", "--sound", good, gif}, factory, out, err, false), 0) << err.str();
    EXPECT_EQ(made, 1);
    bool hasHead = false;
    // The head can only come from o.Soundtrack, so the batch passed the loaded soundtrack into the
    // options the factory received.
    for (const TTagRec& t : Tags((Dir / "a.swf").string())) hasHead |= t.Code == tagSoundStreamHead2;
    EXPECT_TRUE(hasHead);
}

// --- checked by independent tools ---------------------------------------------

namespace {

// One row per source: sox makes a 1.2 s tone, lame optionally encodes it, and codec, rate and
// channels are what ffprobe must report for the movie.
struct TSoundSource {
    const char* name;
    std::vector<std::string> sox;   // sox arguments after the output name's place
    std::vector<std::string> lame;  // empty: the WAV itself is the soundtrack
    const char* codec;
    int rate;
    int channels;
    const char* rawFormat;          // ffmpeg's raw sample format for comparing
};

}  // namespace

// ffprobe reads the movie's audio stream with the sound's codec, rate and
// channels; decoded by ffmpeg it equals the source decoded, sample for
// sample, over the movie's length.
TEST_F(SoundtrackTest, IndependentDecoderHearsTheSource) {
    QV_REQUIRE_TOOLS("sox", "lame", "ffmpeg", "ffprobe");
    const TSoundSource sources[] = {
        {"mpeg1-stereo", {"-r", "44100", "-b", "16", "-c", "2"}, {"-t", "-b", "128"}, "mp3", 44100, 2, "s16le"},
        {"mpeg1-vbr", {"-r", "44100", "-b", "16", "-c", "1"}, {"-t", "-V", "2"}, "mp3", 44100, 1, "s16le"},
        {"mpeg2-mono", {"-r", "22050", "-b", "16", "-c", "1"}, {"-t", "-b", "32"}, "mp3", 22050, 1, "s16le"},
        {"mpeg25-stereo", {"-r", "11025", "-b", "16", "-c", "2"}, {"-t", "-b", "24", "--resample", "11.025"}, "mp3", 11025, 2, "s16le"},
        {"pcm16-stereo", {"-r", "44100", "-b", "16", "-c", "2"}, {}, "pcm_s16le", 44100, 2, "s16le"},
        {"pcm8-mono", {"-r", "11025", "-b", "8", "-c", "1"}, {}, "pcm_u8", 11025, 1, "u8"},
        {"pcm16-5k", {"-r", "5512", "-b", "16", "-c", "1"}, {}, "pcm_s16le", 5512, 1, "s16le"},
    };
    const std::string gif = (Dir / "a.gif").string();
    WriteGif(gif, ThreeFrames());
    const fs::path log = Dir / "tools.log";
    for (const TSoundSource& s : sources) {
        SCOPED_TRACE(s.name);
        const fs::path wav = Dir / (std::string(s.name) + ".wav");
        // -n gives sox no input file; the synth effect produces a sweep from 300 to 900 Hz plus a
        // 440 Hz tone.
        std::vector<std::string> sox = {"sox", "-n"};
        sox.insert(sox.end(), s.sox.begin(), s.sox.end());
        sox.push_back(wav.string());
        for (const char* a : {"synth", "1.2", "sine", "300-900", "sine", "440"}) sox.push_back(a);
        ASSERT_EQ(RunTool(sox, {}, log), 0) << ReadTextFile(log);
        fs::path sound = wav;
        if (!s.lame.empty()) {
            sound = Dir / (std::string(s.name) + ".mp3");
            std::vector<std::string> lame = {"lame", "--quiet"};
            lame.insert(lame.end(), s.lame.begin(), s.lame.end());
            lame.push_back(wav.string());
            lame.push_back(sound.string());
            ASSERT_EQ(RunTool(lame, {}, log), 0) << ReadTextFile(log);
        }
        TGifConverterOptions options;
        options.Soundtrack = LoadSoundtrack(sound.string());
        const fs::path movie = Dir / (std::string(s.name) + ".swf");
        ASSERT_TRUE(TGifConverter(options).Convert(gif, movie.string()));

        const fs::path probe = Dir / "probe.txt";
        ASSERT_EQ(RunTool({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                       "stream=codec_name,sample_rate,channels", "-of", "default=nw=1", movie.string()},
                      probe, log),
                  0)
            << ReadTextFile(log);
        EXPECT_EQ(ReadTextFile(probe), "codec_name=" + std::string(s.codec) + "\nsample_rate=" + std::to_string(s.rate) +
                                       "\nchannels=" + std::to_string(s.channels) + "\n");

        const fs::path fromMovie = Dir / "movie.raw", fromSource = Dir / "source.raw";
        // Decodes the movie's audio stream and the source separately into the same raw sample
        // format, so the two outputs compare byte for byte.
        ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", movie.string(), "-map", "0:a", "-f", s.rawFormat,
                       fromMovie.string()},
                      {}, log),
                  0)
            << ReadTextFile(log);
        ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", sound.string(), "-f", s.rawFormat, fromSource.string()},
                      {}, log),
                  0)
            << ReadTextFile(log);
        const std::string a = ReadTextFile(fromMovie), b = ReadTextFile(fromSource);
        // The movie is shorter than the 1.2 s sound: the sound is cut at its
        // end. MP3 carries whole frames up to the movie's end, less than one
        // MP3 frame (at most 1152 samples) short of it.
        const int frames = ShowFrameCount(movie.string());
        ASSERT_LT(frames, 14);
        const size_t bytesPerSample = size_t(s.channels) * (std::string(s.rawFormat) == "u8" ? 1 : 2);
        const size_t movieSamples = size_t(s.rate) * size_t(frames) / 12;
        EXPECT_LE(a.size(), movieSamples * bytesPerSample);
        EXPECT_GT(a.size() + 1152 * bytesPerSample, movieSamples * bytesPerSample);
        // The movie's audio must be an exact prefix of the decoded source.
        ASSERT_LE(a.size(), b.size());
        EXPECT_TRUE(a == b.substr(0, a.size())) << "decoded audio differs from the source";
    }
}

// The real player shows every frame of the movie with sound as without.
TEST_F(SoundtrackTest, PlayerShowsTheSamePictures) {
    QV_REQUIRE_PLAYER();
    const std::string gif = (Dir / "a.gif").string();
    WriteGif(gif, ThreeFrames());
    TGifConverter().Convert(gif, (Dir / "plain.swf").string());
    TGifConverterOptions options;
    // One second of 16-bit mono at 22050 Hz, filled with a changing byte pattern rather than
    // silence.
    Bytes samples(22050 * 2, 0);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 7);
    options.Soundtrack = LoadSoundtrack(Write("s.wav", Riff(PCM(1, 1, 22050, 16), samples)));
    TGifConverter(options).Convert(gif, (Dir / "sound.swf").string());
    for (const char* name : {"plain", "sound"}) {
        const TPlayerRun r = RunPlayerTool("render", {(Dir / (std::string(name) + ".swf")).string(),
                                                      (Dir / name).string(), "--frames", "all"},
                                           Dir / (std::string(name) + ".log"));
        ASSERT_EQ(r.Status, 0) << r.Log;
    }
    size_t frames = 0;
    for (const auto& entry : fs::directory_iterator(Dir / "plain"))
        frames += entry.path().extension() == ".png";
    // One rendered PNG per ShowFrame shows that the player rendered every frame.
    EXPECT_EQ(frames, size_t(ShowFrameCount((Dir / "plain.swf").string())));
    const TPlayerRun cmp =
        RunPlayerTool("compare", {"--batch", (Dir / "plain").string(), (Dir / "sound").string()}, Dir / "compare.log");
    EXPECT_EQ(cmp.Status, 0) << cmp.Log;
}
