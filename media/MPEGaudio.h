// TMPEGaudio: describes an MPEG audio file (MP3): skips a leading ID3v2
// tag, finds the first frame, reads a Xing or VBRI header behind it and
// derives frame length, frame count, bit rate and duration.
//
// Frame header, 4 bytes, most significant bit first:
//   11 sync (all 1)  2 version (0 MPEG 2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1)
//    2 layer (1 III, 2 II, 3 I)  1 protection (0: a CRC follows)
//    4 bit-rate index  2 sampling-rate index  1 padding  1 private
//    2 channel mode (3 mono)  2 mode extension  1 copyright  1 original
//    2 emphasis
// Xing header at o after the frame start (o = 36 MPEG-1 stereo, 21 MPEG-1
// mono and MPEG-2/2.5 stereo, 13 MPEG-2/2.5 mono): "Xing", flags (4),
// frames (u32 BE at o+8), bytes (u32 BE at o+12), ..., encoder name (9 at
// o+119). VBRI at the same place: "VBRI", version (2), delay (2), quality
// (2; scale = o+9), bytes (u32 BE at o+10), frames (u32 BE at o+14).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "media/ID3v1.h"
#include "media/ID3v2.h"

namespace qv {

// Raw codes of the header fields.
constexpr uint8_t kMPEGVersion25 = 0;
constexpr uint8_t kMPEGVersionReserved = 1;
constexpr uint8_t kMPEGVersion2 = 2;
constexpr uint8_t kMPEGVersion1 = 3;
constexpr uint8_t kMPEGLayer3 = 1;
constexpr uint8_t kMPEGLayer2 = 2;
constexpr uint8_t kMPEGLayer1 = 3;
constexpr uint8_t kMPEGModeMono = 3;

// The frame search looks at this many bytes and needs at least the
// minimum of them.
constexpr size_t kMPEGSearchBytes = 3458;
constexpr size_t kMPEGSearchWindow = 3457;
constexpr size_t kMPEGMinSearchBytes = 1728;

struct TMPEGFrameHeader {
    uint8_t VersionID = kMPEGVersionReserved;
    uint8_t LayerID = 0;
    bool ProtectionBit = false;  // true when a CRC is present
    uint8_t BitRateID = 0;
    uint8_t SampleRateID = 3;
    bool PaddingBit = false;
    bool PrivateBit = false;
    uint8_t ModeID = 4;
    uint8_t ModeExtensionID = 4;
    bool CopyrightBit = false;
    bool OriginalBit = false;
    uint8_t EmphasisID = 2;
    bool operator==(const TMPEGFrameHeader&) const = default;
};

// True when b0..b3 form a valid header: sync, version not reserved, a
// layer, a bit-rate index other than free (0) and 15, a sampling rate and
// an emphasis other than the reserved 2.
bool IsMPEGFrameHeader(const uint8_t bytes[4]);
TMPEGFrameHeader DecodeMPEGFrameHeader(const uint8_t bytes[4]);
void EncodeMPEGFrameHeader(const TMPEGFrameHeader& header, uint8_t bytes[4]);

// Tables of the published standards by raw code; reserved codes give 0.
uint16_t MPEGBitRate(uint8_t versionID, uint8_t layerID, uint8_t bitRateID);  // kbit/s
uint32_t MPEGSampleRate(uint8_t versionID, uint8_t sampleRateID);            // Hz
uint16_t MPEGSamplesPerFrame(uint8_t versionID, uint8_t layerID);
// The coefficient c of the frame length: samples per frame / 8, so 48
// (Layer I), 144 (Layer II, MPEG-1 Layer III) or 72 (MPEG-2/2.5 Layer III);
// 0 for reserved codes.
uint16_t MPEGFrameCoefficient(uint8_t versionID, uint8_t layerID);
// Padding bytes of a padded frame: 4 for Layer I, else 1.
uint8_t MPEGPaddingSize(const TMPEGFrameHeader& header);
// Trunc(c x bit rate x 1000 / sampling rate) + padding, for Layer I in
// whole 4-byte slots; 0 for reserved codes.
uint16_t MPEGFrameLength(const TMPEGFrameHeader& header);

struct TMPEGVBRData {
    bool Found = false;
    std::array<char, 4> ID{};   // "Xing" or "VBRI"
    uint32_t Frames = 0;
    uint32_t Bytes = 0;
    uint8_t Scale = 0;          // VBRI only
    std::array<char, 9> VendorID{};  // Xing only: the encoder's name
};

struct TMPEGFrameData {
    bool Found = false;
    // Offset of the first frame from the end of the ID3v2 tag (after a
    // search in the middle of the file: from the start of that window).
    uint32_t Position = 0;
    uint16_t FrameLength = 0;
    bool EmptyFrame = false;     // the 6 bytes after the header are all 0
    std::array<uint8_t, 4> Data{};
    TMPEGFrameHeader Header;
};

class TMPEGaudio {
public:
    TMPEGaudio() { ResetData(); }

    void ResetData();
    // Resets, reads both tags, then finds the first frame. True when the
    // file could be read; with no frame found everything is reset.
    bool ReadFromFile(const std::string& fileName);
    bool ReadFromBytes(const uint8_t* data, size_t size);

    uint32_t FileLength() const { return FFileLength; }
    const TMPEGVBRData& VBR() const { return FVBR; }
    const TMPEGFrameData& Frame() const { return FFrame; }
    const TID3v1& ID3v1() const { return FID3v1; }
    const TID3v2& ID3v2() const { return FID3v2; }

    uint32_t SampleRate() const;
    uint16_t BitRate() const;     // kbit/s
    uint32_t FrameTotal() const;
    double Duration() const;      // seconds

private:
    // Looks for the first frame in window (its filled size); true when found.
    bool FindFrame(const uint8_t* window, size_t filled);
    void ReadVBR(const uint8_t* window, size_t filled, size_t frameStart);
    // FileLength - ID3v2.Size - Position, never below 0.
    uint64_t AudioBytes() const;

    uint32_t FFileLength;
    TMPEGVBRData FVBR;
    TMPEGFrameData FFrame;
    TID3v1 FID3v1;
    TID3v2 FID3v2;
};

}  // namespace qv
