/*
 * Describes a WAVE or MP3 file held in memory for a sound tag. Describe picks the path by
 * extension. MP3 bytes go through TMPEGaudio in DescribeMPEG. WAVE bytes are walked by
 * FindWaveChunks and their format block is read by ReadWaveFormat, and MPEG-coded WAVE data goes
 * to DescribeMPEG as well. Fields that neither path fills keep their 0.
 */
#include "media/SoundReader.h"

#include <cmath>
#include <cstring>

#include "media/MPEGaudio.h"
#include "media/MediaFile.h"
#include "platform/ByteReader.h"

namespace qv {

namespace {

constexpr size_t kRiffHeaderSize = 12;
constexpr size_t kChunkHeaderSize = 8;

// Compares exactly four bytes, so text needs no terminator within them.
bool IsID(const uint8_t* id, const char* text) { return std::memcmp(id, text, 4) == 0; }

}  // namespace

TWaveFormat ReadWaveFormat(const uint8_t* block, size_t size) {
    // The block is copied into a zeroed buffer so the reader never reads past the caller's bytes;
    // a 14-byte block leaves BitsPerSample 0.
    uint8_t buffer[kWaveFormatBlockMax] = {};
    const size_t n = size < kWaveFormatBlockMax ? size : kWaveFormatBlockMax;
    if (n > 0) std::memcpy(buffer, block, n);
    TByteReader r(buffer, sizeof buffer, "WAVE format block");
    TWaveFormat f;
    f.FormatTag = r.U16LE();
    f.Channels = r.U16LE();
    f.SamplesPerSec = r.U32LE();
    f.AvgBytesPerSec = r.U32LE();
    f.BlockAlign = r.U16LE();
    f.BitsPerSample = r.U16LE();
    return f;
}

std::vector<uint8_t> WriteWaveFormat(const TWaveFormat& f) {
    std::vector<uint8_t> out;
    // Low byte first; the six fields give 2+2+4+4+2+2 = 16 bytes.
    auto u16 = [&](uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    };
    u16(f.FormatTag);
    u16(f.Channels);
    u32(f.SamplesPerSec);
    u32(f.AvgBytesPerSec);
    u16(f.BlockAlign);
    u16(f.BitsPerSample);
    return out;
}

std::optional<TWaveChunks> FindWaveChunks(const uint8_t* file, size_t size) {
    TByteReader r(file, size, "RIFF file");
    if (r.Remaining() < kRiffHeaderSize) return std::nullopt;
    const uint8_t* head = r.Take(kRiffHeaderSize);
    if (!IsID(head, "RIFF") || !IsID(head + 8, "WAVE")) return std::nullopt;
    std::optional<TRiffChunk> fmt;
    std::optional<TRiffChunk> data;
    // Each pass reads an 8-byte chunk header; offset is where that chunk's data start in the file.
    while (r.Remaining() >= kChunkHeaderSize) {
        const uint8_t* id = r.Take(4);
        const uint32_t chunkSize = r.U32LE();
        const size_t offset = r.Position();
        // A "data" chunk counts only once "fmt " has been found, since the walk never goes back.
        const bool isData = fmt && IsID(id, "data");
        if (chunkSize > r.Remaining()) {
            // A sample chunk cut short by the end of the file keeps what
            // is there; any other chunk that does not fit ends the walk.
            if (isData && !data) data = TRiffChunk{uint32_t(offset), uint32_t(r.Remaining())};
            // For example, a "data" chunk that claims 1000 bytes with 600 left is kept with Size
            // 600.
            break;
        }
        if (!fmt && IsID(id, "fmt "))
            fmt = TRiffChunk{uint32_t(offset), chunkSize};
        else if (isData && !data)
            data = TRiffChunk{uint32_t(offset), chunkSize};
        // Stops once both are known, so later chunks need not fit the file.
        if (fmt && data) break;
        r.Skip(chunkSize);
        // The pad byte after odd-sized data, when the file has it.
        if ((chunkSize & 1) != 0 && !r.AtEnd()) r.Skip(1);
    }
    if (!fmt) return std::nullopt;
    return TWaveChunks{*fmt, data};
}

uint32_t WaveSampleCount(uint64_t dataSize, uint16_t bitsPerSample, uint16_t channels) {
    const uint64_t bits = uint64_t(bitsPerSample) * channels;
    if (bits == 0) return 0;
    // For example, 176400 bytes of 16-bit stereo give 176400 x 8 / 32 = 44100 samples.
    const uint64_t count = dataSize * 8 / bits;
    return count > UINT32_MAX ? UINT32_MAX : uint32_t(count);
}

// --- TWaveReader -------------------------------------------------------------

TWaveReader::TWaveReader(const std::string& fileName) {
    const std::string ext = UpperExtension(fileName);
    // Files with other extensions are never loaded, so every field stays 0.
    if (ext != ".MP3" && ext != ".WAV") return;
    std::vector<uint8_t> bytes;
    if (!ReadSoundFileBytes(fileName, bytes)) return;
    Describe(fileName, bytes.data(), bytes.size());
}

TWaveReader::TWaveReader(const std::string& fileName, const uint8_t* data, size_t size) {
    Describe(fileName, data, size);
}

// Resets by assigning a reader built from an empty name, for which Describe sets nothing.
void TWaveReader::Clear() { *this = TWaveReader(std::string(), nullptr, 0); }

void TWaveReader::Describe(const std::string& fileName, const uint8_t* data, size_t size) {
    // Files over the size limit stay undescribed, so offsets and sizes fit the 32-bit fields.
    if (uint64_t(size) > kMaxSoundFileSize) return;
    const std::string ext = UpperExtension(fileName);
    if (ext == ".MP3") {
        // With no frame every field goes back to 0; otherwise the whole file counts as the sound
        // data.
        if (!DescribeMPEG(data, size)) return Clear();
        FFormatTag = kWaveFormatMP3File;
        FDataOffset = 0;
        FDataSize = uint32_t(size);
    } else if (ext == ".WAV") {
        DescribeWave(data, size);
    }
}

void TWaveReader::DescribeWave(const uint8_t* data, size_t size) {
    const std::optional<TWaveChunks> chunks = FindWaveChunks(data, size);
    if (!chunks) return;
    FFmtOffset = chunks->Fmt.Offset;
    FFmtSize = chunks->Fmt.Size;
    if (chunks->Data) {
        FDataOffset = chunks->Data->Offset;
        FDataSize = chunks->Data->Size;
    }
    TByteReader file(data, size, "WAVE file");
    file.Seek(FFmtOffset);
    // FindWaveChunks has checked that the format chunk fits the file, so Take can hand over
    // FFmtSize bytes.
    const TWaveFormat format = ReadWaveFormat(file.Take(FFmtSize), FFmtSize);
    FFormatTag = format.FormatTag;
    if (FFormatTag == kWaveFormatMPEG || FFormatTag == kWaveFormatMPEGLayer3) {
        DescribeMPEG(data, size);
    } else {
        FChannels = format.Channels;
        FSamplesPerSec = format.SamplesPerSec;
        FBitsPerSample = format.BitsPerSample;
        FSampleCount = WaveSampleCount(FDataSize, FBitsPerSample, FChannels);
    }
    // Unless the MPEG path already set it, duration is the sample count over the rate: 88200
    // samples at 44100 Hz give 2.0 s.
    if (FDuration == 0 && FSamplesPerSec != 0) FDuration = double(FSampleCount) / FSamplesPerSec;
}

bool TWaveReader::DescribeMPEG(const uint8_t* data, size_t size) {
    TMPEGaudio mpeg;
    if (!mpeg.ReadFromBytes(data, size) || !mpeg.Frame().Found) return false;
    const TMPEGFrameHeader& h = mpeg.Frame().Header;
    FChannels = h.ModeID == kMPEGModeMono ? 1 : 2;
    FSamplesPerSec = mpeg.SampleRate();
    FBitsPerSample = 16;
    // Samples are rate x duration, rounded: 44100 Hz for 2.5 s gives 110250, capped at UINT32_MAX.
    const double samples = std::nearbyint(double(FSamplesPerSec) * mpeg.Duration());
    FSampleCount = samples >= double(UINT32_MAX) ? UINT32_MAX : uint32_t(samples);
    FFrameLength = mpeg.Frame().FrameLength;
    const uint32_t total = mpeg.FrameTotal();
    FFrameTotal = total > UINT16_MAX ? UINT16_MAX : uint16_t(total);
    FBitRate = mpeg.BitRate();
    FDuration = mpeg.Duration();
    FSamplesPerFrame = MPEGSamplesPerFrame(h.VersionID, h.LayerID);
    // A frame total the file cannot hold is cut to the frames that fit: 418-byte frames, 200
    // claimed, and 41800 bytes give 100.
    if (FFrameLength != 0 && uint64_t(FFrameLength) * FFrameTotal > size)
        FFrameTotal = uint16_t(size / FFrameLength);
    return true;
}

}  // namespace qv
