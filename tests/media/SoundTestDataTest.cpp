// The shared WAVE and MP3 files, described with the values that other
// readers' test suites assert for them (the *-expected.json files).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "ExpectedJson.h"
#include "media/ID3v1.h"
#include "media/ID3v2.h"
#include "media/MPEGaudio.h"
#include "media/MediaFile.h"
#include "media/SoundReader.h"
#include "tests/support/TestData.h"

using namespace qv;
using qv::test::TExpectedFields;

namespace {

struct TExpectedAudio {
    bool HasChannels = false, HasRate = false, HasDuration = false;
    int Channels = 0;
    uint32_t Rate = 0;
    double Duration = 0;
};

TExpectedAudio AudioOf(const TExpectedFields& f) {
    TExpectedAudio a;
    auto get = [&](const char* key, double& out) {
        auto it = f.find(key);
        if (it == f.end() || it->second.empty() || it->second == "null") return false;
        out = std::stod(it->second);
        return true;
    };
    double v;
    if (get("channels", v)) a.HasChannels = true, a.Channels = int(v);
    if (get("samplerate", v) || get("sample_rate", v)) a.HasRate = true, a.Rate = uint32_t(v);
    if (get("duration", v) || get("length_s_4dp", v) || get("length_s", v)) a.HasDuration = true, a.Duration = v;
    if (get("length_ms", v)) a.HasDuration = true, a.Duration = v / 1000;
    return a;
}

// Folders and their expected-value files.
struct TSource {
    const char* folder;
    const char* expected;
};
constexpr TSource kWaveSources[] = {{"wav/tinytag", "tinytag-expected.json"},
                                    {"wav/taglib", "taglib-expected.json"}};
constexpr TSource kMP3Sources[] = {{"mp3/tinytag", "tinytag-expected.json"},
                                   {"mp3/taglib", "taglib-expected.json"},
                                   {"mp3/mutagen", "mutagen-expected.json"}};

// WAVE files whose duration comes out differently by design: compressed
// formats, where data size x 8 / (bits x channels) is not the sample count
// (ADPCM blocks carry headers; GSM 6.10 gives 0 bits per sample), and an
// MPEG-in-WAVE file without audio, which the MPEG reader leaves undescribed.
const std::set<std::string> kWaveDurationByDesign = {"adpcm.wav", "adpcm_no_byterate.wav", "gsm_6_10.wav",
                                                     "no_audio_data_compressed.wav"};

// MP3 files whose duration the readers estimate differently by design:
// a variable-bit-rate file without a VBR header (estimated from the first
// frame's bit rate); a LAME "Info" header, which is not a Xing header, on a
// cut file (the other reader counts the frames the header announces); the
// other reader's gapless trimming of encoder delay and padding in LAME VBR
// files, several frames long at these low rates.
const std::set<std::string> kMP3DurationByDesign = {"id3_frames.mp3", "lame_cbr.mp3",
                                                    "silence-44-s-mpeg2.mp3", "silence-44-s-mpeg25.mp3"};
// A second ID3v2 tag right after the first fills the frame search window.
const std::set<std::string> kMP3NoFrameByDesign = {"duplicate_id3v2.mp3"};

}  // namespace

TEST(SoundTestData, WaveFiles) {
    QV_REQUIRE_TESTDATA();
    int checked = 0;
    for (const TSource& source : kWaveSources) {
        const std::string folder = qv::test::TestDataPath(source.folder);
        const auto expected = qv::test::ReadExpectedJson(folder + "/" + source.expected);
        ASSERT_FALSE(expected.empty()) << source.expected;
        for (const auto& [name, fields] : expected) {
            const std::string path = folder + "/" + name;
            if (!std::filesystem::exists(path)) continue;
            SCOPED_TRACE(path);
            TWaveReader w(path);
            if (fields.count("_parse_error") || name == "rf64.wav") {
                EXPECT_EQ(w.FormatTag(), 0);
                EXPECT_EQ(w.SamplesPerSec(), 0u);
                continue;
            }
            const TExpectedAudio a = AudioOf(fields);
            if (kWaveDurationByDesign.count(name)) {
                EXPECT_NE(w.FormatTag(), kWaveFormatPCM);
                continue;
            }
            if (a.HasChannels) {
            EXPECT_EQ(w.Channels(), a.Channels);
        }
            if (a.HasRate) {
            EXPECT_EQ(w.SamplesPerSec(), a.Rate);
        }
            if (a.HasDuration) {
                // PCM within a millisecond; MPEG data within one frame.
                const double tolerance =
                    w.SamplesPerFrame() ? double(w.SamplesPerFrame()) / w.SamplesPerSec() : 0.001;
                EXPECT_NEAR(w.Duration(), a.Duration, tolerance);
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

TEST(SoundTestData, MP3Files) {
    QV_REQUIRE_TESTDATA();
    int found = 0;
    for (const TSource& source : kMP3Sources) {
        const std::string folder = qv::test::TestDataPath(source.folder);
        const auto expected = qv::test::ReadExpectedJson(folder + "/" + source.expected);
        ASSERT_FALSE(expected.empty()) << source.expected;
        for (const auto& [name, fields] : expected) {
            const std::string path = folder + "/" + name;
            if (!std::filesystem::exists(path)) continue;
            SCOPED_TRACE(path);
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(ReadSoundFileBytes(path, bytes));
            TMPEGaudio m;
            const bool read = m.ReadFromBytes(bytes.data(), bytes.size());
            EXPECT_EQ(read, bytes.size() >= kID3v1Size);
            TID3v2 tag;
            tag.ReadFromBytes(bytes.data(), bytes.size());
            const TExpectedAudio a = AudioOf(fields);
            if (!a.HasChannels && !a.HasRate) continue;
            // The search needs 1728 bytes after the ID3v2 tag.
            if (bytes.size() - tag.Size() < kMPEGMinSearchBytes || kMP3NoFrameByDesign.count(name)) {
                EXPECT_FALSE(m.Frame().Found);
                continue;
            }
            EXPECT_TRUE(m.Frame().Found);
            if (!m.Frame().Found) continue;
            ++found;
            const TMPEGFrameHeader& h = m.Frame().Header;
            if (a.HasChannels) {
            EXPECT_EQ(h.ModeID == kMPEGModeMono ? 1 : 2, a.Channels);
        }
            if (a.HasRate) {
            EXPECT_EQ(m.SampleRate(), a.Rate);
        }
            if (a.HasDuration && !kMP3DurationByDesign.count(name)) {
                // Within one frame; a constant-bit-rate estimate also counts
                // an ID3v1 tag and a LAME "Info" frame as audio.
                const double frame = double(MPEGSamplesPerFrame(h.VersionID, h.LayerID)) / m.SampleRate();
                const double extra = m.VBR().Found ? 0.0 : (m.ID3v1().Exists() ? 128.0 * 8 / m.BitRate() / 1000 : 0.0) +
                                                               (m.Frame().EmptyFrame ? frame : 0.0);
                EXPECT_NEAR(m.Duration(), a.Duration, frame * 1.01 + extra);
            }
        }
    }
    EXPECT_GT(found, 0);
}

// Tag texts of the files whose tags the readers decode: ID3v1 tags and
// Latin-1 ID3v2.3 frames.
TEST(SoundTestData, TagTexts) {
    QV_REQUIRE_TESTDATA();
    struct Case {
        const char* file;
        bool v2;
        const char* title;
        const char* artist;
        const char* album;
        const char* year;
        uint32_t track;
        const char* genre;
    };
    // Values as the source suites assert them.
    const Case cases[] = {
        {"mp3/tinytag/id3_xxx_lang.mp3", true, "Counting Bodies Like Sheep to the Rhythm of the War Drums",
         "A Perfect Circle", nullptr, "2004", 10, "Rock"},
        {"mp3/mutagen/silence-44-s.mp3", true, "Silence", nullptr, "Quod Libet Test Data", nullptr, 2, "Silence"},
        {"mp3/tinytag/mpeg1_id3v2.mp3", true, "some title", nullptr, nullptr, nullptr, 0, nullptr},
        {"mp3/tinytag/mpeg1_id3v1.mp3", false, "some title", nullptr, nullptr, nullptr, 0, nullptr},
        {"mp3/tinytag/silence-44-s-v1.mp3", false, "Silence", "piman", "Quod Libet Test Data", "2004", 2, nullptr},
        {"mp3/mutagen/id3v1v2-combined.mp3", false, nullptr, nullptr, "Hymns for the Exiled", "1337", 3, nullptr},
    };
    for (const Case& c : cases) {
        const std::string path = qv::test::TestDataPath(c.file);
        if (!std::filesystem::exists(path)) continue;
        SCOPED_TRACE(c.file);
        std::string title, artist, album, year, genre;
        uint32_t track = 0;
        if (c.v2) {
            TID3v2 t;
            ASSERT_TRUE(t.ReadFromFile(path));
            ASSERT_EQ(t.VersionID(), 3);
            title = t.Title(), artist = t.Artist(), album = t.Album(), year = t.Year(), genre = t.Genre();
            track = t.Track();
        } else {
            TID3v1 t;
            ASSERT_TRUE(t.ReadFromFile(path));
            ASSERT_TRUE(t.Exists());
            title = t.Title(), artist = t.Artist(), album = t.Album(), year = t.Year();
            track = t.Track();
        }
        if (c.title) {
            EXPECT_EQ(title, c.title);
        }
        if (c.artist) {
            EXPECT_EQ(artist, c.artist);
        }
        if (c.album) {
            EXPECT_EQ(album, c.album);
        }
        if (c.year) {
            EXPECT_EQ(year, c.year);
        }
        if (c.track) {
            EXPECT_EQ(track, c.track);
        }
        if (c.genre) {
            EXPECT_EQ(genre, c.genre);
        }
    }
}

// Every prefix of a few real files is described or refused, never read
// past its end (the sanitizers watch).
TEST(SoundTestData, TruncationSweep) {
    QV_REQUIRE_TESTDATA();
    for (const char* file : {"mp3/tinytag/vbr_xing_header.mp3", "mp3/tinytag/vbri.mp3",
                             "mp3/mutagen/silence-44-s.mp3", "wav/tinytag/mp3_audio.wav",
                             "wav/tinytag/riff_extra_zero.wav"}) {
        std::vector<uint8_t> bytes;
        if (!ReadSoundFileBytes(qv::test::TestDataPath(file), bytes)) continue;
        const size_t limit = std::min<size_t>(bytes.size(), 6000);
        for (size_t n = 0; n <= limit; n += (n < 300 ? 1 : 7)) {
            std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + long(n));
            TMPEGaudio m;
            m.ReadFromBytes(prefix.data(), prefix.size());
            TWaveReader w(file, prefix.data(), prefix.size());
            EXPECT_LE(uint64_t(w.DataOffset()) + w.DataSize(), prefix.size() + 0u) << file << " " << n;
        }
    }
}
