#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "media/MPEGaudio.h"
#include "SoundFixture.h"

using namespace qv;
using qv::test::Bytes;
using qv::test::Cat;
using qv::test::ID3v1Tag;
using qv::test::ID3v2Tag;
using qv::test::kFrame128;
using qv::test::kFrame128Padded;
using qv::test::MPEGFrames;

namespace {

TMPEGaudio Read(const Bytes& file) {
    TMPEGaudio m;
    EXPECT_TRUE(m.ReadFromBytes(file.data(), file.size()));
    return m;
}

void ExpectReset(const TMPEGaudio& m) {
    EXPECT_FALSE(m.Frame().Found);
    EXPECT_EQ(m.FileLength(), 0u);
    EXPECT_EQ(m.Frame().Position, 0u);
    EXPECT_EQ(m.Frame().FrameLength, 0);
    EXPECT_EQ(m.Frame().Header, TMPEGFrameHeader());
    EXPECT_FALSE(m.VBR().Found);
    EXPECT_FALSE(m.ID3v1().Exists());
    EXPECT_FALSE(m.ID3v2().Exists());
    EXPECT_EQ(m.Duration(), 0.0);
}

}  // namespace

TEST(MPEGHeader, ResetCodesAreTheUnknownOnes) {
    const TMPEGFrameHeader h;
    EXPECT_EQ(h.VersionID, 1);
    EXPECT_EQ(h.SampleRateID, 3);
    EXPECT_EQ(h.ModeID, 4);
    EXPECT_EQ(h.ModeExtensionID, 4);
    EXPECT_EQ(h.EmphasisID, 2);
    EXPECT_EQ(h.LayerID, 0);
    EXPECT_EQ(h.BitRateID, 0);
    TMPEGaudio m;
    ExpectReset(m);
    EXPECT_EQ(m.ID3v1().VersionID(), 1);
    EXPECT_EQ(m.ID3v1().GenreID(), 255);
}

TEST(MPEGHeader, ValidityCheck) {
    struct Case {
        const char* name;
        uint8_t b[4];
        bool valid;
    };
    const Case cases[] = {
        {"MPEG-1 Layer III 128k", {0xFF, 0xFB, 0x90, 0x00}, true},
        {"MPEG-2 Layer III mono", {0xFF, 0xF3, 0x40, 0xC0}, true},
        {"MPEG 2.5 Layer III", {0xFF, 0xE3, 0x10, 0x00}, true},
        {"Layer I with CRC", {0xFF, 0xFE, 0xE0, 0x00}, true},
        {"first byte not FF", {0xFE, 0xFB, 0x90, 0x00}, false},
        {"sync bits cut (b1 = 223)", {0xFF, 0xDF, 0x90, 0x00}, false},
        {"reserved version", {0xFF, 0xEB, 0x90, 0x00}, false},
        {"reserved layer", {0xFF, 0xF9, 0x90, 0x00}, false},
        {"free bit rate (b2 = 15)", {0xFF, 0xFB, 0x0F, 0x00}, false},
        {"bit-rate index 15 (b2 = 240)", {0xFF, 0xFB, 0xF0, 0x00}, false},
        {"b2 = 239 still valid", {0xFF, 0xFB, 0xEB, 0x00}, true},
        {"reserved sampling rate", {0xFF, 0xFB, 0x9C, 0x00}, false},
        {"reserved emphasis", {0xFF, 0xFB, 0x90, 0x02}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsMPEGFrameHeader(c.b), c.valid) << c.name;
}

TEST(MPEGHeader, DecodeEncodeAndDerivedValues) {
    struct Case {
        const char* name;
        uint8_t b[4];
        TMPEGFrameHeader h;
        uint32_t rate;
        uint16_t bitRate;
        uint16_t length;
        uint16_t samples;
    };
    auto header = [](uint8_t v, uint8_t l, bool crc, uint8_t br, uint8_t sr, bool pad, bool priv, uint8_t mode,
                     uint8_t ext, bool copy, bool orig, uint8_t emph) {
        return TMPEGFrameHeader{v, l, crc, br, sr, pad, priv, mode, ext, copy, orig, emph};
    };
    const Case cases[] = {
        {"MPEG-1 III 128k 44.1k", {0xFF, 0xFB, 0x90, 0x00}, header(3, 1, false, 9, 0, false, false, 0, 0, false, false, 0),
         44100, 128, 417, 1152},
        {"the same, padded", {0xFF, 0xFB, 0x92, 0x00}, header(3, 1, false, 9, 0, true, false, 0, 0, false, false, 0),
         44100, 128, 418, 1152},
        {"MPEG-1 III 320k 48k, mono, all flags", {0xFF, 0xFA, 0xE7, 0xDD},
         header(3, 1, true, 14, 1, true, true, 3, 1, true, true, 1), 48000, 320, 961, 1152},
        {"MPEG-1 Layer I 32k 32k padded", {0xFF, 0xFF, 0x1A, 0x00},
         header(3, 3, false, 1, 2, true, false, 0, 0, false, false, 0), 32000, 32, 52, 384},
        {"MPEG-1 Layer II 192k 44.1k", {0xFF, 0xFD, 0xA0, 0x40}, header(3, 2, false, 10, 0, false, false, 1, 0, false, false, 0),
         44100, 192, 626, 1152},
        {"MPEG-2 III 64k 22.05k", {0xFF, 0xF3, 0x80, 0xC0}, header(2, 1, false, 8, 0, false, false, 3, 0, false, false, 0),
         22050, 64, 208, 576},
        {"MPEG-2 Layer I 256k 16k", {0xFF, 0xF7, 0xE8, 0x00}, header(2, 3, false, 14, 2, false, false, 0, 0, false, false, 0),
         16000, 256, 768, 384},
        {"MPEG 2.5 III 8k 8k", {0xFF, 0xE3, 0x18, 0xC0}, header(0, 1, false, 1, 2, false, false, 3, 0, false, false, 0),
         8000, 8, 72, 576},
        {"MPEG 2.5 Layer II 160k 11.025k", {0xFF, 0xE5, 0xE0, 0x00}, header(0, 2, false, 14, 0, false, false, 0, 0, false, false, 0),
         11025, 160, 2089, 1152},
    };
    for (const Case& c : cases) {
        const TMPEGFrameHeader h = DecodeMPEGFrameHeader(c.b);
        EXPECT_EQ(h, c.h) << c.name;
        uint8_t back[4];
        EncodeMPEGFrameHeader(c.h, back);
        EXPECT_EQ(0, std::memcmp(back, c.b, 4)) << c.name;
        EXPECT_EQ(MPEGSampleRate(h.VersionID, h.SampleRateID), c.rate) << c.name;
        EXPECT_EQ(MPEGBitRate(h.VersionID, h.LayerID, h.BitRateID), c.bitRate) << c.name;
        EXPECT_EQ(MPEGFrameLength(h), c.length) << c.name;
        EXPECT_EQ(MPEGSamplesPerFrame(h.VersionID, h.LayerID), c.samples) << c.name;
    }
    // Reserved codes give 0 in every table.
    EXPECT_EQ(MPEGSampleRate(kMPEGVersionReserved, 0), 0u);
    EXPECT_EQ(MPEGSampleRate(kMPEGVersion1, 3), 0u);
    EXPECT_EQ(MPEGBitRate(kMPEGVersion1, 0, 9), 0);
    EXPECT_EQ(MPEGBitRate(kMPEGVersion1, kMPEGLayer3, 15), 0);
    EXPECT_EQ(MPEGSamplesPerFrame(kMPEGVersionReserved, kMPEGLayer3), 0);
    EXPECT_EQ(MPEGFrameLength(TMPEGFrameHeader()), 0);
    // Layer I lengths are whole 4-byte slots: 12 x 224000 / 44100 = 60.95
    // slots, so 240 bytes, 244 with the padding slot.
    TMPEGFrameHeader layer1 = DecodeMPEGFrameHeader(std::array<uint8_t, 4>{0xFF, 0xFF, 0x70, 0x00}.data());
    EXPECT_EQ(MPEGFrameLength(layer1), 240);
    layer1.PaddingBit = true;
    EXPECT_EQ(MPEGFrameLength(layer1), 244);
    EXPECT_EQ(MPEGFrameCoefficient(kMPEGVersion2, kMPEGLayer1), 48);
    EXPECT_EQ(MPEGFrameCoefficient(kMPEGVersion25, kMPEGLayer2), 144);
    EXPECT_EQ(MPEGFrameCoefficient(kMPEGVersion2, kMPEGLayer3), 72);
    EXPECT_EQ(MPEGFrameCoefficient(kMPEGVersion1, kMPEGLayer3), 144);
}

// 128 kbit/s at 44,100 Hz: frames of 417 bytes, 418 with padding.
TEST(MPEGaudio, ConstantBitRateFile) {
    const Bytes frames = Cat(MPEGFrames(5, kFrame128, 417), MPEGFrames(5, kFrame128Padded, 418));
    const Bytes file = Cat(ID3v2Tag(3, {{"TIT2", "Song"}}, 20), frames);
    const uint32_t tagSize = uint32_t(file.size() - frames.size());
    TMPEGaudio m = Read(file);
    ASSERT_TRUE(m.Frame().Found);
    EXPECT_EQ(m.FileLength(), file.size());
    EXPECT_EQ(m.ID3v2().Size(), tagSize);
    EXPECT_EQ(m.ID3v2().Title(), "Song");
    EXPECT_EQ(m.Frame().Position, 0u);
    EXPECT_EQ(m.Frame().FrameLength, 417);
    EXPECT_EQ(m.Frame().Header.BitRateID, 9);
    EXPECT_FALSE(m.Frame().EmptyFrame);
    EXPECT_FALSE(m.VBR().Found);
    EXPECT_EQ(m.SampleRate(), 44100u);
    EXPECT_EQ(m.BitRate(), 128);
    EXPECT_EQ(m.FrameTotal(), frames.size() / 417);
    EXPECT_DOUBLE_EQ(m.Duration(), double(frames.size()) * 8 / 128 / 1000);

    // Leading garbage: the frame is found further on, and only where a
    // second header follows one frame length later.
    Bytes garbage = {0x00, 0xFF, 0xFB, 0x90, 0x00, 0x11};
    TMPEGaudio g = Read(Cat(garbage, frames));
    ASSERT_TRUE(g.Frame().Found);
    EXPECT_EQ(g.Frame().Position, garbage.size());
}

TEST(MPEGaudio, EmptyFrameFlag) {
    TMPEGaudio m = Read(MPEGFrames(6, kFrame128, 417, 0x00));
    ASSERT_TRUE(m.Frame().Found);
    EXPECT_TRUE(m.Frame().EmptyFrame);
}

// Fewer than 1728 bytes after the ID3v2 tag: no frame, everything reset
// (the tags too).
TEST(MPEGaudio, TooFewBytesAfterTheTag) {
    const Bytes tag = ID3v2Tag(3, {{"TIT2", "Short"}});
    for (size_t audio : {size_t(1727), size_t(0), size_t(900)}) {
        Bytes frames = MPEGFrames(5, kFrame128, 417);
        frames.resize(audio);
        const Bytes file = Cat(tag, frames);
        TMPEGaudio m;
        // Files under 128 bytes fail the ID3v1 read; the others are read.
        EXPECT_EQ(m.ReadFromBytes(file.data(), file.size()), file.size() >= 128) << audio;
        ExpectReset(m);
    }
    TMPEGaudio m = Read(Cat(tag, MPEGFrames(5, kFrame128, 417)));  // 2085 bytes
    EXPECT_TRUE(m.Frame().Found);
}

TEST(MPEGaudio, FramesFoundOnlyInTheMiddle) {
    // 3458 bytes of nothing, then frames: the second search, in the middle
    // of the file, finds them.
    Bytes file(3458, 0x00);
    file = Cat(file, MPEGFrames(12, kFrame128, 417));
    TMPEGaudio m = Read(file);
    ASSERT_TRUE(m.Frame().Found);
    EXPECT_EQ(m.Frame().FrameLength, 417);
    // The middle is at file size / 2; the frame there starts at a multiple
    // of 417 after 3458.
    const size_t middle = file.size() / 2;
    EXPECT_EQ((middle + m.Frame().Position - 3458) % 417, 0u);
    // Too short for the second search (fewer than 3458 bytes read first).
    Bytes shortFile(2000, 0x00);
    ExpectReset(Read(Cat(shortFile, MPEGFrames(2, kFrame128, 417))));
}

namespace {

// Frames with a Xing header in the first (offsets from the frame start).
Bytes XingFile(size_t offset, uint32_t frames, uint32_t bytes, int count = 6) {
    Bytes file = MPEGFrames(count, kFrame128, 417, 0);
    const uint8_t xing[] = {'X', 'i', 'n', 'g', 0, 0, 0, 3,
                            uint8_t(frames >> 24), uint8_t(frames >> 16), uint8_t(frames >> 8), uint8_t(frames),
                            uint8_t(bytes >> 24), uint8_t(bytes >> 16), uint8_t(bytes >> 8), uint8_t(bytes)};
    std::memcpy(file.data() + offset, xing, sizeof xing);
    std::memcpy(file.data() + offset + 119, "LAME3.100", 9);
    return file;
}

}  // namespace

TEST(MPEGaudio, XingHeader) {
    TMPEGaudio m = Read(XingFile(36, 1000, 500000));
    ASSERT_TRUE(m.VBR().Found);
    EXPECT_EQ(std::string(m.VBR().ID.data(), 4), "Xing");
    EXPECT_EQ(m.VBR().Frames, 1000u);
    EXPECT_EQ(m.VBR().Bytes, 500000u);
    EXPECT_EQ(std::string(m.VBR().VendorID.data(), 9), "LAME3.100");
    EXPECT_EQ(m.FrameTotal(), 1000u);
    // c x frames x 8 / rate = 1152 x 1000 / 44100.
    EXPECT_DOUBLE_EQ(m.Duration(), 144.0 * 1000 * 8 / 44100);
    // Round((500000 / 1000 - 0) x 44100 / 144 / 1000) = Round(153.125).
    EXPECT_EQ(m.BitRate(), 153);

    // At the mono offset of MPEG-1 the stereo file has no header.
    EXPECT_FALSE(Read(XingFile(21, 1000, 500000)).VBR().Found);
    // No frames counted: no VBR duration, the header's bit rate.
    TMPEGaudio zero = Read(XingFile(36, 0, 0));
    EXPECT_TRUE(zero.VBR().Found);
    EXPECT_EQ(zero.BitRate(), 128);
    EXPECT_EQ(zero.FrameTotal(), 0u);
    EXPECT_GT(zero.Duration(), 0.0);
}

TEST(MPEGaudio, VBRIHeader) {
    Bytes file = MPEGFrames(6, kFrame128, 417, 0);
    const uint8_t vbri[] = {'V', 'B', 'R', 'I', 0, 1, 0, 0, 0, 75, 0, 1, 0, 0, 0, 0, 0x01, 0xF4};
    std::memcpy(file.data() + 36, vbri, sizeof vbri);
    TMPEGaudio m = Read(file);
    ASSERT_TRUE(m.VBR().Found);
    EXPECT_EQ(std::string(m.VBR().ID.data(), 4), "VBRI");
    EXPECT_EQ(m.VBR().Scale, 75);
    EXPECT_EQ(m.VBR().Bytes, 65536u);
    EXPECT_EQ(m.VBR().Frames, 500u);
}

// The Xing fields past the bytes read are never looked at: a header whose
// encoder name would lie past the end of the bytes is not taken.
TEST(MPEGaudio, VBRHeaderBoundedByTheBytesRead) {
    // MPEG 2.5 Layer III, 8 kbit/s, 8,000 Hz, mono: frames of 72 bytes, the
    // Xing header 13 bytes in, its encoder name up to 141 bytes in.
    const uint8_t small[4] = {0xFF, 0xE3, 0x18, 0xC0};
    const size_t lead = 1729;  // the last position the search tries
    Bytes file = Cat(Bytes(lead, 0x00), MPEGFrames(3, small, 72, 0x00));
    const uint8_t xing[] = {'X', 'i', 'n', 'g', 0, 0, 0, 3, 0, 0, 0, 9, 0, 0, 2, 0};
    std::memcpy(file.data() + lead + 13, xing, sizeof xing);
    for (size_t end : {lead + 76, lead + 140}) {
        Bytes cut(file.begin(), file.begin() + long(end));
        TMPEGaudio m = Read(cut);
        ASSERT_TRUE(m.Frame().Found) << end;
        EXPECT_EQ(m.Frame().Position, lead);
        EXPECT_EQ(m.Frame().FrameLength, 72);
        EXPECT_FALSE(m.VBR().Found) << end;
    }
    TMPEGaudio whole = Read(Bytes(file.begin(), file.begin() + long(lead + 141)));
    ASSERT_TRUE(whole.VBR().Found);
    EXPECT_EQ(whole.VBR().Frames, 9u);
    EXPECT_EQ(whole.VBR().Bytes, 512u);
    // The second header one frame on must be there in full.
    EXPECT_FALSE(Read(Bytes(file.begin(), file.begin() + long(lead + 75))).Frame().Found);
}

TEST(MPEGaudio, OwnsBothTags) {
    const Bytes file = Cat(Cat(ID3v2Tag(3, {{"TPE1", "Band"}}), MPEGFrames(6, kFrame128, 417)),
                           ID3v1Tag("T1", "A1", "B1", "1999", "c", 7, 17));
    TMPEGaudio m = Read(file);
    ASSERT_TRUE(m.Frame().Found);
    EXPECT_EQ(m.ID3v2().Artist(), "Band");
    EXPECT_EQ(m.ID3v1().Title(), "T1");
    EXPECT_EQ(m.ID3v1().Track(), 7);
    // The ID3v1 bytes count as audio in the duration, as in the frame count.
    EXPECT_EQ(m.FrameTotal(), (file.size() - m.ID3v2().Size()) / 417);
}

TEST(MPEGaudio, FileErrorsGiveFalse) {
    TMPEGaudio m;
    EXPECT_FALSE(m.ReadFromFile("/nonexistent/quorvane/none.mp3"));
    ExpectReset(m);
    // Shorter than the ID3v2 header: the tag read fails, so does the whole.
    const Bytes tiny = {0xFF, 0xFB, 0x90};
    EXPECT_FALSE(m.ReadFromBytes(tiny.data(), tiny.size()));
    ExpectReset(m);
}
