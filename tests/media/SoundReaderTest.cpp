/*
 * Tests the WAVE reader: the fmt block in both directions, sample count arithmetic, the RIFF chunk
 * walk over edge cases, zero fields, MPEG data inside a WAVE file, and MP3 files chosen by
 * extension. Inputs are built in memory by the sound fixture, and the last test writes them to
 * scratch files to read them by path. Whenever a file is not described, every reported value must
 * be zero, which ExpectAllZero checks.
 */
#include <gtest/gtest.h>

#include "media/MPEGaudio.h"
#include "media/SoundReader.h"
#include "SoundFixture.h"

using namespace qv;
using qv::test::Bytes;
using qv::test::Cat;
using qv::test::kFrame128;
using qv::test::MPEGFrames;
using qv::test::PCMFormat;
using qv::test::RiffWave;
using qv::test::WriteScratchFile;

namespace {

void ExpectAllZero(const TWaveReader& w, const std::string& name) {
    EXPECT_EQ(w.FormatTag(), 0) << name;
    EXPECT_EQ(w.Channels(), 0) << name;
    EXPECT_EQ(w.SamplesPerSec(), 0u) << name;
    EXPECT_EQ(w.BitsPerSample(), 0) << name;
    EXPECT_EQ(w.SampleCount(), 0u) << name;
    EXPECT_EQ(w.FmtOffset(), 0u) << name;
    EXPECT_EQ(w.FmtSize(), 0u) << name;
    EXPECT_EQ(w.DataOffset(), 0u) << name;
    EXPECT_EQ(w.DataSize(), 0u) << name;
    EXPECT_EQ(w.SamplesPerFrame(), 0) << name;
    EXPECT_EQ(w.FrameLength(), 0) << name;
    EXPECT_EQ(w.FrameTotal(), 0) << name;
    EXPECT_EQ(w.BitRate(), 0) << name;
    EXPECT_EQ(w.Duration(), 0.0) << name;
}

}  // namespace

TEST(WaveFormat, BytesBothWays) {
    // Fields in order: format tag, channels, rate, bytes per second, block align, bits; written as
    // 16 little-endian bytes, where 0xAC44 is 44,100 and 0x02B110 is 176,400.
    const TWaveFormat f{kWaveFormatPCM, 2, 44100, 176400, 4, 16};
    const Bytes bytes = {0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00,
                         0x10, 0xB1, 0x02, 0x00, 0x04, 0x00, 0x10, 0x00};
    EXPECT_EQ(WriteWaveFormat(f), bytes);
    EXPECT_EQ(ReadWaveFormat(bytes.data(), bytes.size()), f);
    // A short block reads as zero-filled.
    const TWaveFormat cut = ReadWaveFormat(bytes.data(), 6);
    EXPECT_EQ(cut.FormatTag, 1);
    EXPECT_EQ(cut.Channels, 2);
    EXPECT_EQ(cut.SamplesPerSec, 0xAC44u & 0xFFFF);
    EXPECT_EQ(cut.BitsPerSample, 0);
    EXPECT_EQ(ReadWaveFormat(nullptr, 0), TWaveFormat());
}

TEST(WaveReader, SampleCountAndDuration) {
    // Bytes x 8 / (bits x channels): 176,400 x 8 / 32 = 44,100; zero bits or channels gives 0.
    EXPECT_EQ(WaveSampleCount(176400, 16, 2), 44100u);
    EXPECT_EQ(WaveSampleCount(176400, 0, 2), 0u);
    EXPECT_EQ(WaveSampleCount(176400, 16, 0), 0u);
    // 0xFFFFFFFF bytes of 4-bit mono would be about 2^33 samples, so the result is capped at
    // 0xFFFFFFFF.
    EXPECT_EQ(WaveSampleCount(0xFFFFFFFFull, 4, 1), 0xFFFFFFFFu);  // kept to 32 bits
    EXPECT_EQ(WaveSampleCount(0xFFFFFFFFull, 8, 1), 0xFFFFFFFFu);
    // 0x80000000 x 8 / 32 = 0x20000000.
    EXPECT_EQ(WaveSampleCount(0x80000000ull, 16, 2), 0x20000000u);
}

// The Part's case: 176,400 bytes of 16-bit stereo PCM at 44,100 Hz.
TEST(WaveReader, OneSecondOfPCM) {
    const Bytes file = RiffWave({{"fmt ", PCMFormat(1, 2, 44100, 16)}, {"data", Bytes(176400, 0)}});
    TWaveReader w("a.wav", file.data(), file.size());
    EXPECT_EQ(w.FormatTag(), kWaveFormatPCM);
    EXPECT_EQ(w.Channels(), 2);
    EXPECT_EQ(w.SamplesPerSec(), 44100u);
    EXPECT_EQ(w.BitsPerSample(), 16);
    EXPECT_EQ(w.SampleCount(), 44100u);
    EXPECT_DOUBLE_EQ(w.Duration(), 1.0);
    // A 12-byte RIFF header plus an 8-byte chunk header put the fmt data at 20; 16 bytes of fmt
    // plus 8 more put the data at 44.
    EXPECT_EQ(w.FmtOffset(), 20u);
    EXPECT_EQ(w.FmtSize(), 16u);
    EXPECT_EQ(w.DataOffset(), 44u);
    EXPECT_EQ(w.DataSize(), 176400u);
    EXPECT_EQ(w.FrameLength(), 0);
    EXPECT_EQ(w.SamplesPerFrame(), 0);
}

TEST(WaveReader, ChunkWalk) {
    struct Case {
        const char* name;
        Bytes file;
        bool described;
        uint32_t fmtOffset, dataOffset, dataSize;
    };
    // 8-bit mono makes the sample count equal the data size, which the loop checks.
    const Bytes fmt = PCMFormat(1, 1, 8000, 8);
    // An odd chunk before the format: its pad byte is skipped.
    const Bytes odd = RiffWave({{"LIST", Bytes(3, 'x')}, {"fmt ", fmt}, {"data", Bytes(10, 0x80)}});
    // Data chunk longer than the file: the bytes that are there.
    Bytes longData = RiffWave({{"fmt ", fmt}, {"data", Bytes(100, 0x80)}});
    longData.resize(longData.size() - 40);
    // A chunk larger than the file before the data ends the walk.
    Bytes huge = RiffWave({{"fmt ", fmt}, {"junk", Bytes(4, 0)}, {"data", Bytes(10, 0x80)}});
    // Bytes 40-43 are the junk chunk's size field, set to 0x7FFFFFFF.
    huge[40] = 0xFF;
    huge[41] = 0xFF;
    huge[42] = 0xFF;
    huge[43] = 0x7F;
    // Data before the format is not taken (the format comes first).
    const Bytes dataFirst = RiffWave({{"data", Bytes(8, 0x80)}, {"fmt ", fmt}});
    // The last chunk without its pad byte still counts.
    Bytes noPad = RiffWave({{"fmt ", fmt}, {"data", Bytes(9, 0x80)}});
    // Removes the pad byte after the 9 odd data bytes.
    noPad.pop_back();
    Bytes rf64 = RiffWave({{"fmt ", fmt}, {"data", Bytes(8, 0x80)}});
    rf64[0] = 'R';
    rf64[1] = 'F';
    rf64[2] = '6';
    rf64[3] = '4';
    Bytes notWave = RiffWave({{"fmt ", fmt}});
    // Byte 8 is the first letter of the form type "WAVE".
    notWave[8] = 'A';
    const Case cases[] = {
        {"odd chunk padded", odd, true, 32, 56, 10},
        {"data cut by the end of the file", longData, true, 20, 44, 60},
        {"chunk larger than the file", huge, true, 20, 0, 0},
        {"data before the format", dataFirst, true, 36, 0, 0},
        {"last chunk without pad byte", noPad, true, 20, 44, 9},
        {"no format chunk", RiffWave({{"data", Bytes(8, 0)}}), false, 0, 0, 0},
        {"RF64 form", rf64, false, 0, 0, 0},
        {"RIFF of another form", notWave, false, 0, 0, 0},
        {"header only", RiffWave({}), false, 0, 0, 0},
        {"eleven bytes", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}, false, 0, 0, 0},
        {"empty", Bytes{}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The upper-case extension still counts as WAVE.
        TWaveReader w("x.WAV", c.file.data(), c.file.size());
        if (!c.described) {
            ExpectAllZero(w, c.name);
            continue;
        }
        EXPECT_EQ(w.FormatTag(), 1) << c.name;
        EXPECT_EQ(w.SamplesPerSec(), 8000u) << c.name;
        EXPECT_EQ(w.FmtOffset(), c.fmtOffset) << c.name;
        EXPECT_EQ(w.FmtSize(), 16u) << c.name;
        EXPECT_EQ(w.DataOffset(), c.dataOffset) << c.name;
        EXPECT_EQ(w.DataSize(), c.dataSize) << c.name;
        EXPECT_EQ(w.SampleCount(), c.dataSize) << c.name;
    }
}

// No division by zero: no bits or channels give 0 samples, no rate 0 seconds.
TEST(WaveReader, ZeroFields) {
    // Zero bits, channels or rate must give a duration of 0 rather than divide by zero, while the
    // data chunk is still found.
    for (const Bytes& fmt : {PCMFormat(1, 2, 44100, 0), PCMFormat(1, 0, 44100, 16), PCMFormat(1, 2, 0, 16),
                             PCMFormat(0, 0, 0, 0)}) {
        const Bytes file = RiffWave({{"fmt ", fmt}, {"data", Bytes(64, 0)}});
        TWaveReader w("z.wav", file.data(), file.size());
        EXPECT_EQ(w.Duration(), 0.0);
        EXPECT_EQ(w.DataSize(), 64u);
    }
}

// Format tag 85: the MPEG reader describes the file; the chunk offsets stay.
TEST(WaveReader, MPEGInsideWave) {
    Bytes fmt = PCMFormat(kWaveFormatMPEGLayer3, 2, 44100, 0);
    // A 30-byte fmt puts the data at 20+30+8 = 58.
    fmt.resize(30, 0);
    const Bytes frames = MPEGFrames(8, kFrame128, 417);
    const Bytes file = RiffWave({{"fmt ", fmt}, {"data", frames}});
    TWaveReader w("m.wav", file.data(), file.size());
    EXPECT_EQ(w.FormatTag(), kWaveFormatMPEGLayer3);
    EXPECT_EQ(w.FmtOffset(), 20u);
    EXPECT_EQ(w.FmtSize(), 30u);
    EXPECT_EQ(w.DataOffset(), 58u);
    EXPECT_EQ(w.DataSize(), frames.size());
    EXPECT_EQ(w.Channels(), 2);
    EXPECT_EQ(w.SamplesPerSec(), 44100u);
    // The fmt block says 0 bits, yet 16 is reported here.
    EXPECT_EQ(w.BitsPerSample(), 16);
    EXPECT_EQ(w.FrameLength(), 417);
    EXPECT_EQ(w.BitRate(), 128);
    EXPECT_EQ(w.SamplesPerFrame(), 1152);
    TMPEGaudio m;
    m.ReadFromBytes(file.data(), file.size());
    EXPECT_EQ(m.Frame().Position, 58u);
    // The MPEG reader over the whole file finds the first frame at the data offset, and both
    // readers agree on duration and frame total.
    EXPECT_DOUBLE_EQ(w.Duration(), m.Duration());
    EXPECT_EQ(w.FrameTotal(), m.FrameTotal());
}

TEST(WaveReader, MP3ByExtension) {
    const Bytes file = MPEGFrames(10, kFrame128, 417);
    TWaveReader w("song.Mp3", file.data(), file.size());
    EXPECT_EQ(w.FormatTag(), kWaveFormatMP3File);
    EXPECT_EQ(w.DataOffset(), 0u);
    EXPECT_EQ(w.DataSize(), file.size());
    EXPECT_EQ(w.Channels(), 2);
    EXPECT_EQ(w.SamplesPerSec(), 44100u);
    EXPECT_EQ(w.FrameTotal(), 10);
    EXPECT_EQ(w.SamplesPerFrame(), 1152);
    // Round(rate x duration): 4170 bytes at 128 kbit/s = 0.260625 s.
    EXPECT_EQ(w.SampleCount(), 11494u);
    EXPECT_DOUBLE_EQ(w.Duration(), 0.260625);
    // No frame: nothing described.
    const Bytes noise(4000, 0x12);
    ExpectAllZero(TWaveReader("n.mp3", noise.data(), noise.size()), "no frame");
    // Other extensions are not read at all.
    for (const char* name : {"song.mp2", "song", "song.wave", "dir.mp3/song"})
        ExpectAllZero(TWaveReader(name, file.data(), file.size()), name);
}

// Frame total kept to what the file can hold.
TEST(WaveReader, FrameTotalKeptToTheFile) {
    Bytes file = MPEGFrames(6, kFrame128, 417, 0);
    // The Xing block claims 0x2710 = 10,000 frames, but 2502 bytes hold only 6 frames of 417.
    const uint8_t xing[] = {'X', 'i', 'n', 'g', 0, 0, 0, 3, 0, 0, 0x27, 0x10, 0, 0x10, 0, 0};
    std::copy(std::begin(xing), std::end(xing), file.begin() + 36);
    TWaveReader w("v.mp3", file.data(), file.size());
    EXPECT_EQ(w.FrameTotal(), file.size() / 417);
    TMPEGaudio m;
    m.ReadFromBytes(file.data(), file.size());
    EXPECT_EQ(m.FrameTotal(), 10000u);
}

TEST(WaveReader, FromFilesWithAnyCaseOfExtension) {
    const Bytes wav = RiffWave({{"fmt ", PCMFormat(1, 1, 22050, 16)}, {"data", Bytes(44100, 0)}});
    const Bytes mp3 = MPEGFrames(10, kFrame128, 417);
    for (const char* name : {"a.wav", "b.WAV", "c.Wav"}) {
        // 44,100 bytes of 16-bit mono at 22,050 Hz is 22,050 samples, or one second.
        TWaveReader w(WriteScratchFile(name, wav));
        EXPECT_EQ(w.SampleCount(), 22050u) << name;
        EXPECT_DOUBLE_EQ(w.Duration(), 1.0) << name;
    }
    for (const char* name : {"a.mp3", "b.MP3"}) {
        TWaveReader w(WriteScratchFile(name, mp3));
        EXPECT_EQ(w.FormatTag(), kWaveFormatMP3File) << name;
        EXPECT_EQ(w.BitRate(), 128) << name;
    }
    // WAVE bytes under a .txt name are not read, and a missing file describes nothing.
    ExpectAllZero(TWaveReader(WriteScratchFile("a.txt", wav)), "other extension");
    ExpectAllZero(TWaveReader("/nonexistent/quorvane/x.wav"), "missing file");
}
