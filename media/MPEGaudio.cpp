/*
 * Decodes and encodes the 4-byte MPEG audio frame header and derives bit rate, sample rate and
 * frame length from its codes; TMPEGaudio builds on these. ReadFromBytes resets all state, reads
 * the ID3v1 and ID3v2 tags, then looks for a first frame in a window just after the ID3v2 tag, and
 * failing that in a second window in the middle of the file. A frame counts only when a second
 * valid header follows one frame length later. After that, an Xing or VBRI header inside the frame
 * may fill FVBR. The getters read FFrame, FVBR and FFileLength, so they mean nothing until a read
 * has succeeded.
 */
#include "media/MPEGaudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "media/MediaFile.h"
#include "platform/ByteReader.h"

namespace qv {

namespace {

// kbit/s by [row][index]; rows: MPEG-1 Layer I, II, III, MPEG-2/2.5
// Layer I, MPEG-2/2.5 Layers II and III.
constexpr uint16_t kBitRates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};

// Hz by [version code][index].
constexpr uint32_t kSampleRates[4][4] = {
    {11025, 12000, 8000, 0},
    {0, 0, 0, 0},
    {22050, 24000, 16000, 0},
    {44100, 48000, 32000, 0},
};

bool ValidCodes(uint8_t versionID, uint8_t layerID) {
    // Layer code 0 is rejected along with the reserved version code, so the table lookups below
    // never see them.
    return versionID <= 3 && versionID != kMPEGVersionReserved && layerID >= 1 && layerID <= 3;
}

// Big-endian 32-bit value at offset of window, or false when a byte of it
// lies past the filled part.
bool BigEndianAt(const uint8_t* window, size_t filled, size_t offset, uint32_t& value) {
    // Testing offset > filled first keeps filled - offset from wrapping around as an unsigned
    // value.
    if (offset > filled || filled - offset < 4) return false;
    TByteReader r(window + offset, 4, "MPEG variable-bit-rate header");
    value = r.U32BE();
    return true;
}

}  // namespace

bool IsMPEGFrameHeader(const uint8_t b[4]) {
    // b[1] > 223 means its top three bits are set, which completes the 11 sync bits. The b[2]
    // range excludes bit-rate indices 0 and 15, and sample-rate index 3 and emphasis code 2 are
    // also refused.
    return b[0] == 0xFF && b[1] > 223 && ((b[1] >> 3) & 3) != kMPEGVersionReserved &&
           ((b[1] >> 1) & 3) != 0 && b[2] >= 16 && b[2] <= 239 && ((b[2] >> 2) & 3) != 3 &&
           (b[3] & 3) != 2;
}

TMPEGFrameHeader DecodeMPEGFrameHeader(const uint8_t b[4]) {
    TMPEGFrameHeader h;
    h.VersionID = (b[1] >> 3) & 3;
    h.LayerID = (b[1] >> 1) & 3;
    // The stored bit is 0 when a CRC follows, so the flag is the inverted bit;
    // EncodeMPEGFrameHeader writes it back inverted the same way.
    h.ProtectionBit = (b[1] & 1) == 0;
    h.BitRateID = b[2] >> 4;
    h.SampleRateID = (b[2] >> 2) & 3;
    h.PaddingBit = (b[2] >> 1) & 1;
    h.PrivateBit = b[2] & 1;
    h.ModeID = b[3] >> 6;
    h.ModeExtensionID = (b[3] >> 4) & 3;
    h.CopyrightBit = (b[3] >> 3) & 1;
    h.OriginalBit = (b[3] >> 2) & 1;
    h.EmphasisID = b[3] & 3;
    return h;
}

void EncodeMPEGFrameHeader(const TMPEGFrameHeader& h, uint8_t b[4]) {
    b[0] = 0xFF;
    // 0xE0 supplies the sync bits, and every code is masked to its field width so a too-large
    // value cannot spill into its neighbour.
    b[1] = uint8_t(0xE0 | ((h.VersionID & 3) << 3) | ((h.LayerID & 3) << 1) | (h.ProtectionBit ? 0 : 1));
    b[2] = uint8_t(((h.BitRateID & 15) << 4) | ((h.SampleRateID & 3) << 2) | (h.PaddingBit ? 2 : 0) |
                   (h.PrivateBit ? 1 : 0));
    b[3] = uint8_t(((h.ModeID & 3) << 6) | ((h.ModeExtensionID & 3) << 4) | (h.CopyrightBit ? 8 : 0) |
                   (h.OriginalBit ? 4 : 0) | (h.EmphasisID & 3));
}

uint16_t MPEGBitRate(uint8_t versionID, uint8_t layerID, uint8_t bitRateID) {
    if (!ValidCodes(versionID, layerID) || bitRateID > 15) return 0;
    int row;
    if (versionID == kMPEGVersion1)
        row = layerID == kMPEGLayer1 ? 0 : layerID == kMPEGLayer2 ? 1 : 2;
    else
        row = layerID == kMPEGLayer1 ? 3 : 4;
    // Example: MPEG-1 Layer III with index 9 selects row 2, giving 128 kbit/s.
    return kBitRates[row][bitRateID];
}

uint32_t MPEGSampleRate(uint8_t versionID, uint8_t sampleRateID) {
    if (versionID > 3 || sampleRateID > 3) return 0;
    // Row 1 is all zeros, so the reserved version code yields rate 0.
    return kSampleRates[versionID][sampleRateID];
}

uint16_t MPEGSamplesPerFrame(uint8_t versionID, uint8_t layerID) {
    if (!ValidCodes(versionID, layerID)) return 0;
    if (layerID == kMPEGLayer1) return 384;
    if (layerID == kMPEGLayer2 || versionID == kMPEGVersion1) return 1152;
    return 576;
}

// Samples per frame / 8: 48 for Layer I, 144 for Layer II and for MPEG-1
// Layer III, 72 for MPEG-2/2.5 Layer III. (MPEG-2/2.5 Layers I and II have
// as many samples per frame as MPEG-1, so the same coefficients.)
uint16_t MPEGFrameCoefficient(uint8_t versionID, uint8_t layerID) {
    return uint16_t(MPEGSamplesPerFrame(versionID, layerID) / 8);
}

uint8_t MPEGPaddingSize(const TMPEGFrameHeader& h) {
    if (!h.PaddingBit) return 0;
    return h.LayerID == kMPEGLayer1 ? 4 : 1;
}

// Layer I frames are counted in 4-byte slots: the length is truncated to
// whole slots before the padding slot is added.
uint16_t MPEGFrameLength(const TMPEGFrameHeader& h) {
    const uint32_t c = MPEGFrameCoefficient(h.VersionID, h.LayerID);
    const uint32_t bitRate = MPEGBitRate(h.VersionID, h.LayerID, h.BitRateID);
    const uint32_t sampleRate = MPEGSampleRate(h.VersionID, h.SampleRateID);
    if (c == 0 || bitRate == 0 || sampleRate == 0) return 0;
    if (h.LayerID == kMPEGLayer1) return uint16_t((c / 4 * bitRate * 1000 / sampleRate) * 4 + MPEGPaddingSize(h));
    // Example: MPEG-1 Layer III at 128 kbit/s and 44100 Hz gives 144 * 128000 / 44100 = 417.96,
    // truncated to 417, plus 1 when padded, so 418.
    return uint16_t(c * bitRate * 1000 / sampleRate + MPEGPaddingSize(h));
}

// --- TMPEGaudio -------------------------------------------------------------

void TMPEGaudio::ResetData() {
    FFileLength = 0;
    FVBR = TMPEGVBRData();
    FFrame = TMPEGFrameData();
    FID3v1.ResetData();
    FID3v2.ResetData();
}

bool TMPEGaudio::ReadFromFile(const std::string& fileName) {
    std::vector<uint8_t> bytes;
    if (!ReadSoundFileBytes(fileName, bytes)) {
        ResetData();
        return false;
    }
    return ReadFromBytes(bytes.data(), bytes.size());
}

bool TMPEGaudio::ReadFromBytes(const uint8_t* data, size_t size) {
    ResetData();
    if (uint64_t(size) > kMaxSoundFileSize) return false;
    // ID3v1 is read first and its result kept, so both tag readers always run before either result
    // is tested.
    const bool tagsRead = FID3v1.ReadFromBytes(data, size);
    if (!FID3v2.ReadFromBytes(data, size) || !tagsRead) {
        ResetData();
        return false;
    }
    FFileLength = uint32_t(size);
    TByteReader file(data, size, "MPEG audio file");

    // A window of up to 3458 bytes from the end of the ID3v2 tag.
    const size_t tagSize = FID3v2.Size();
    file.Seek(tagSize);
    size_t filled = std::min(file.Remaining(), kMPEGSearchBytes);
    bool found = FindFrame(file.Take(filled), filled);
    // Once more in the middle of the file, counted from the file start.
    if (!found && filled == kMPEGSearchBytes) {
        file.Seek((size - tagSize) / 2);
        filled = std::min(file.Remaining(), kMPEGSearchBytes);
        found = FindFrame(file.Take(filled), filled);
    }
    // When no frame is found, everything is cleared, tags included, but the call still returns
    // true.
    if (!found) ResetData();
    return true;
}

// The window slides over the first 3457 - 1727 positions; a position is a
// frame when its 4 bytes and the 4 bytes one frame length on are valid
// headers. Nothing is looked at past the filled part of the window.
bool TMPEGaudio::FindFrame(const uint8_t* window, size_t filled) {
    if (filled < kMPEGMinSearchBytes) return false;
    TByteReader reader(window, filled, "MPEG frame search");
    // The bound keeps at least kMPEGMinSearchBytes - 1 bytes of the window after the last start
    // tried.
    for (size_t pos = 0; pos < kMPEGSearchWindow - (kMPEGMinSearchBytes - 1); ++pos) {
        if (filled - pos < 4) break;
        reader.Seek(pos);
        uint8_t head[4];
        reader.Bytes(head, 4);
        if (!IsMPEGFrameHeader(head)) continue;
        const TMPEGFrameHeader header = DecodeMPEGFrameHeader(head);
        const uint16_t length = MPEGFrameLength(header);
        // Testing pos + length > filled first keeps the subtraction from wrapping; the following
        // header must lie wholly inside the filled part.
        if (length == 0 || pos + length > filled || filled - (pos + length) < 4) continue;
        reader.Seek(pos + length);
        uint8_t next[4];
        reader.Bytes(next, 4);
        if (!IsMPEGFrameHeader(next)) continue;

        FFrame.Found = true;
        // Position is measured from the start of the window searched, not from the start of the
        // file.
        FFrame.Position = uint32_t(pos);
        FFrame.FrameLength = length;
        std::memcpy(FFrame.Data.data(), head, 4);
        FFrame.Header = header;
        FFrame.EmptyFrame = false;
        // A frame whose six bytes after the header are all zero is marked empty; the test runs
        // only when those bytes lie inside the window.
        if (filled - pos >= 10) {
            reader.Seek(pos + 4);
            const uint8_t* six = reader.Take(6);
            FFrame.EmptyFrame = std::all_of(six, six + 6, [](uint8_t b) { return b == 0; });
        }
        ReadVBR(window, filled, pos);
        return true;
    }
    return false;
}

void TMPEGaudio::ReadVBR(const uint8_t* window, size_t filled, size_t frameStart) {
    const TMPEGFrameHeader& h = FFrame.Header;
    const bool mono = h.ModeID == kMPEGModeMono;
    size_t o;
    // The offset covers the 4-byte header plus the side information, which is 32/17 bytes for
    // MPEG-1 stereo/mono and 17/9 for MPEG-2/2.5.
    if (h.VersionID == kMPEGVersion1)
        o = mono ? 21 : 36;
    else
        o = mono ? 13 : 21;
    const size_t at = frameStart + o;
    if (at > filled || filled - at < 4) return;
    TByteReader r(window, filled, "MPEG variable-bit-rate header");
    r.Seek(at);
    char id[4];
    r.Bytes(id, 4);
    TMPEGVBRData vbr;
    std::memcpy(vbr.ID.data(), id, 4);
    // An Xing header needs 128 bytes: frames at +8, bytes at +12, vendor text at +119. VBRI keeps
    // bytes at +10, frames at +14 and a scale byte at +9.
    if (std::memcmp(id, "Xing", 4) == 0) {
        if (!BigEndianAt(window, filled, at + 8, vbr.Frames) ||
            !BigEndianAt(window, filled, at + 12, vbr.Bytes) || filled - at < 119 + 9)
            return;
        r.Seek(at + 119);
        r.Bytes(vbr.VendorID.data(), 9);
    } else if (std::memcmp(id, "VBRI", 4) == 0) {
        if (!BigEndianAt(window, filled, at + 10, vbr.Bytes) ||
            !BigEndianAt(window, filled, at + 14, vbr.Frames))
            return;
        r.Seek(at + 9);
        vbr.Scale = r.U8();
    } else {
        return;
    }
    // FVBR changes only after every read has fitted; any early return leaves it as reset.
    vbr.Found = true;
    FVBR = vbr;
}

uint32_t TMPEGaudio::SampleRate() const {
    return MPEGSampleRate(FFrame.Header.VersionID, FFrame.Header.SampleRateID);
}

uint16_t TMPEGaudio::BitRate() const {
    const TMPEGFrameHeader& h = FFrame.Header;
    const uint32_t c = MPEGFrameCoefficient(h.VersionID, h.LayerID);
    if (FVBR.Found && FVBR.Frames >= 1 && c != 0) {
        // Example: 4,180,000 bytes over 10,000 frames is 418 bytes per frame. With no padding, 418
        // * 44100 / 144 / 1000 = 128.01, which rounds to 128 kbit/s; the result is clamped to
        // 0..65535.
        const double perFrame = double(FVBR.Bytes) / FVBR.Frames - MPEGPaddingSize(h);
        const double rate = std::nearbyint(perFrame * SampleRate() / c / 1000.0);
        return rate <= 0 ? 0 : rate >= 65535 ? 65535 : uint16_t(rate);
    }
    return MPEGBitRate(h.VersionID, h.LayerID, h.BitRateID);
}

uint64_t TMPEGaudio::AudioBytes() const {
    // Signed arithmetic lets a tag or position larger than the file give 0 instead of wrapping.
    const int64_t n = int64_t(FFileLength) - int64_t(FID3v2.Size()) - int64_t(FFrame.Position);
    return n > 0 ? uint64_t(n) : 0;
}

uint32_t TMPEGaudio::FrameTotal() const {
    if (FVBR.Found) return FVBR.Frames;
    if (FFrame.FrameLength == 0) return 0;
    // Without VBR data the count is audio bytes over the first frame's length; 4,180,000 / 418
    // gives 10,000.
    return uint32_t(AudioBytes() / FFrame.FrameLength);
}

double TMPEGaudio::Duration() const {
    if (!FFrame.Found) return 0;
    const TMPEGFrameHeader& h = FFrame.Header;
    const uint32_t rate = SampleRate();
    if (FVBR.Found && FVBR.Frames > 0) {
        if (rate == 0) return 0;
        // Coefficient * 8 is samples per frame, so 144 * 8 * 10,000 / 44100 gives about 261.2 s.
        return double(MPEGFrameCoefficient(h.VersionID, h.LayerID)) * FVBR.Frames * 8 / rate;
    }
    const uint16_t bitRate = BitRate();
    if (bitRate == 0) return 0;
    // Bits over kbit/s: 4,180,000 * 8 / 128 / 1000 gives 261.25 s.
    return double(AudioBytes()) * 8 / bitRate / 1000;
}

}  // namespace qv
