// TWaveReader: describes a sound file (RIFF WAVE or MP3) for a sound tag:
// sample format, rate, channels, where the samples lie and how long the
// sound lasts. It only describes; it keeps no samples.
//
// RIFF WAVE file, little-endian:
//   0 "RIFF"  4 u32 size of what follows  8 "WAVE"
//  12 chunks: 4-character ID, u32 size, data, and a pad byte after data
//     of odd size. "fmt " holds the format block, "data" the samples.
// Format block ("fmt " data):
//   0 u16 format tag (1 PCM, 2 ADPCM, 80/85 MPEG, 65534 extensible)
//   2 u16 channels  4 u32 samples per second  8 u32 average bytes per second
//  12 u16 block align  14 u16 bits per sample  (16 u16 extra size, ...)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

constexpr uint16_t kWaveFormatPCM = 1;
constexpr uint16_t kWaveFormatADPCM = 2;
constexpr uint16_t kWaveFormatMPEG = 80;
constexpr uint16_t kWaveFormatMPEGLayer3 = 85;
// Given to a file read as MP3 by its extension.
constexpr uint16_t kWaveFormatMP3File = 0x150;
// Bytes of the format block looked at.
constexpr size_t kWaveFormatBlockMax = 256;

// The fields of a format block that a description uses.
struct TWaveFormat {
    uint16_t FormatTag = 0;
    uint16_t Channels = 0;
    uint32_t SamplesPerSec = 0;
    uint32_t AvgBytesPerSec = 0;
    uint16_t BlockAlign = 0;
    uint16_t BitsPerSample = 0;
    bool operator==(const TWaveFormat&) const = default;
};

// A format block of any length: missing bytes read as 0 (the block is
// read into a zero-filled buffer of 256 bytes).
TWaveFormat ReadWaveFormat(const uint8_t* block, size_t size);
// The 16 bytes of a plain format block.
std::vector<uint8_t> WriteWaveFormat(const TWaveFormat& format);

// Where a chunk's data lie in the file.
struct TRiffChunk {
    uint32_t Offset = 0;
    uint32_t Size = 0;
    bool operator==(const TRiffChunk&) const = default;
};

// The "fmt " and "data" chunks of a RIFF WAVE file ("data" is looked for
// after "fmt "). Each chunk must fit the file (the RIFF size is not
// trusted: writers that stream leave it wrong); the walk
// honours the pad byte of odd-sized chunks and stops at the end of the
// file or at the first chunk that does not fit. A "data" chunk cut short by
// the end of the file keeps the bytes that are there. No value when the
// file is no RIFF WAVE form or has no "fmt " chunk.
struct TWaveChunks {
    TRiffChunk Fmt;
    std::optional<TRiffChunk> Data;
};
std::optional<TWaveChunks> FindWaveChunks(const uint8_t* file, size_t size);

class TWaveReader {
public:
    // Describes the file; every field stays 0 when it cannot be described
    // (unknown extension, unreadable file, no RIFF WAVE form, no frame).
    explicit TWaveReader(const std::string& fileName);
    // The same for a file held in memory; fileName only gives the type.
    TWaveReader(const std::string& fileName, const uint8_t* data, size_t size);

    uint16_t FormatTag() const { return FFormatTag; }
    uint16_t Channels() const { return FChannels; }
    uint32_t SamplesPerSec() const { return FSamplesPerSec; }
    uint16_t BitsPerSample() const { return FBitsPerSample; }
    uint32_t SampleCount() const { return FSampleCount; }
    uint32_t FmtOffset() const { return FFmtOffset; }
    uint32_t FmtSize() const { return FFmtSize; }
    uint32_t DataOffset() const { return FDataOffset; }
    uint32_t DataSize() const { return FDataSize; }
    uint16_t SamplesPerFrame() const { return FSamplesPerFrame; }
    uint16_t FrameLength() const { return FFrameLength; }
    uint16_t FrameTotal() const { return FFrameTotal; }
    uint16_t BitRate() const { return FBitRate; }
    double Duration() const { return FDuration; }

private:
    void Describe(const std::string& fileName, const uint8_t* data, size_t size);
    void DescribeWave(const uint8_t* data, size_t size);
    // Fills the MPEG fields; false when no frame is found.
    bool DescribeMPEG(const uint8_t* data, size_t size);
    void Clear();

    uint16_t FFormatTag = 0;
    uint16_t FChannels = 0;
    uint32_t FSamplesPerSec = 0;
    uint16_t FBitsPerSample = 0;
    uint32_t FSampleCount = 0;
    uint32_t FFmtOffset = 0;
    uint32_t FFmtSize = 0;
    uint32_t FDataOffset = 0;
    uint32_t FDataSize = 0;
    uint16_t FSamplesPerFrame = 0;
    uint16_t FFrameLength = 0;
    uint16_t FFrameTotal = 0;
    uint16_t FBitRate = 0;
    double FDuration = 0;
};

// Samples per channel in dataSize bytes: dataSize x 8 div (bits x
// channels), computed in 64 bits and kept to 32; 0 when bits x channels is 0.
uint32_t WaveSampleCount(uint64_t dataSize, uint16_t bitsPerSample, uint16_t channels);

}  // namespace qv
