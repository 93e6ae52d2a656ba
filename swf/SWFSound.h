// Sound and video tags: DefineSound (14), StartSound (15),
// SoundStreamHead (18), SoundStreamBlock (19), SoundStreamHead2 (45) and
// VideoFrame (61). The tags carry sound and video bytes as they are; they
// never encode or decode samples. Tags read from a file own their bytes,
// and every length is kept to the tag's body.
#pragma once

#include <cstdint>
#include <vector>

#include "swf/SWFBitmaps.h"
#include "swf/SWFObject.h"
#include "swf/SWFTools.h"

namespace qv {

// Sound formats.
constexpr uint8_t kSWFSoundUncompressed = 0;       // native byte order
constexpr uint8_t kSWFSoundADPCM = 1;
constexpr uint8_t kSWFSoundMP3 = 2;
constexpr uint8_t kSWFSoundUncompressedLE = 3;     // little-endian
constexpr uint8_t kSWFSoundNellymoser = 6;
// Rate codes: 5.5, 11, 22 and 44 kHz.
constexpr uint8_t kSWFRate5k = 0;
constexpr uint8_t kSWFRate11k = 1;
constexpr uint8_t kSWFRate22k = 2;
constexpr uint8_t kSWFRate44k = 3;

// The rate code of a sampling rate in Hz (5512 or 5513, 11025, 22050,
// 44100); -1 for any other rate.
int SWFSoundRateCode(uint32_t rate);

// DefineSound (code 14):
//   SoundID       UI16
//   SoundFormat   UB[4]   SoundRate UB[2]   Is16Bit UB[1]   IsStereo UB[1]
//   SampleCount   UI32
//   SeekSamples   SI16, only for MP3 (format 2)
//   sound bytes   the data block or the event's bytes, to the body's end
class TSWFDefineSound : public TSWFDataObject {
public:
    TSWFDefineSound() : TSWFDataObject(tagDefineSound) {}
    void Assign(const TBasedSWFObject& source) override;
    uint8_t MinVersion() const override;
    void ReadBody(TBitsEngine& engine) override;
    void WriteBody(TBitsEngine& engine) override;

    int16_t SeekSamples() const { return FSeekSamples; }
    uint8_t SoundFormat() const { return FSoundFormat; }
    uint16_t SoundID() const { return FSoundID; }
    uint8_t SoundRate() const { return FSoundRate; }
    uint32_t SampleCount() const { return FSampleCount; }
    bool Is16Bit() const { return FIs16Bit; }
    bool IsStereo() const { return FIsStereo; }
    void SetSeekSamples(int16_t value) { FSeekSamples = value; }
    void SetSoundFormat(uint8_t value) { FSoundFormat = value; }
    void SetSoundID(uint16_t value) { FSoundID = value; }
    void SetSoundRate(uint8_t value) { FSoundRate = value; }
    void SetSampleCount(uint32_t value) { FSampleCount = value; }
    void SetIs16Bit(bool value) { FIs16Bit = value; }
    void SetIsStereo(bool value) { FIsStereo = value; }

private:
    int16_t FSeekSamples = 0;
    uint8_t FSoundFormat = 0;
    uint16_t FSoundID = 0;
    uint8_t FSoundRate = 0;
    uint32_t FSampleCount = 0;
    bool FIs16Bit = false;
    bool FIsStereo = false;
};

// SoundStreamHead (code 18) and, with the same body, SoundStreamHead2 (45):
//   Reserved UB[4] = 0   PlaybackRate UB[2]   Playback16Bit UB[1]   PlaybackStereo UB[1]
//   StreamFormat UB[4]   StreamRate UB[2]     Stream16Bit UB[1]     StreamStereo UB[1]
//   StreamSampleCount UI16   average samples per frame
//   LatencySeek SI16, only for MP3 (format 2)
// Reading keeps the reserved bits in PlaybackRate (the six bits above the
// playback flags); writing puts out its low two bits. A 4-byte MP3 head
// read from a file leaves LatencySeek as it was.
class TSWFSoundStreamHead : public TSWFObject {
public:
    TSWFSoundStreamHead() : TSWFObject(tagSoundStreamHead) {}
    void Assign(const TBasedSWFObject& source) override;
    uint8_t MinVersion() const override;
    void ReadBody(TBitsEngine& engine) override;
    void WriteBody(TBitsEngine& engine) override;

    int16_t LatencySeek() const { return FLatencySeek; }
    uint8_t PlaybackRate() const { return FPlaybackRate; }
    bool Playback16Bit() const { return FPlayback16Bit; }
    bool PlaybackStereo() const { return FPlaybackStereo; }
    uint8_t StreamFormat() const { return FStreamFormat; }
    uint8_t StreamRate() const { return FStreamRate; }
    uint16_t StreamSampleCount() const { return FStreamSampleCount; }
    bool Stream16Bit() const { return FStream16Bit; }
    bool StreamStereo() const { return FStreamStereo; }
    void SetLatencySeek(int16_t value) { FLatencySeek = value; }
    void SetPlaybackRate(uint8_t value) { FPlaybackRate = value; }
    void SetPlayback16Bit(bool value) { FPlayback16Bit = value; }
    void SetPlaybackStereo(bool value) { FPlaybackStereo = value; }
    void SetStreamFormat(uint8_t value) { FStreamFormat = value; }
    void SetStreamRate(uint8_t value) { FStreamRate = value; }
    void SetStreamSampleCount(uint16_t value) { FStreamSampleCount = value; }
    void SetStream16Bit(bool value) { FStream16Bit = value; }
    void SetStreamStereo(bool value) { FStreamStereo = value; }

protected:
    explicit TSWFSoundStreamHead(uint16_t tagID) : TSWFObject(tagID) {}

private:
    int16_t FLatencySeek = 0;
    uint8_t FPlaybackRate = 0;
    bool FPlayback16Bit = false;
    bool FPlaybackStereo = false;
    uint8_t FStreamFormat = 0;
    uint8_t FStreamRate = 0;
    uint16_t FStreamSampleCount = 0;
    bool FStream16Bit = false;
    bool FStreamStereo = false;
};

class TSWFSoundStreamHead2 : public TSWFSoundStreamHead {
public:
    TSWFSoundStreamHead2() : TSWFSoundStreamHead(tagSoundStreamHead2) {}
    void Assign(const TBasedSWFObject& source) override;
    uint8_t MinVersion() const override;
};

// SoundStreamBlock (code 19): one frame's share of a streamed sound, as
// the stream head announces it. The whole body is the data block; for MP3
// it begins with SampleCount UI16 and SeekSamples SI16 (see
// MP3StreamBlockPrefix), followed by whole MP3 frames.
class TSWFSoundStreamBlock : public TSWFDataObject {
public:
    TSWFSoundStreamBlock() : TSWFDataObject(tagSoundStreamBlock) {}
    void Assign(const TBasedSWFObject& source) override;
    void ReadBody(TBitsEngine& engine) override;
    void WriteBody(TBitsEngine& engine) override;
};

// The 4 bytes in front of the MP3 frames of a stream block: the samples
// the block's frames hold and the samples to skip in its first frame.
std::vector<uint8_t> MP3StreamBlockPrefix(uint16_t sampleCount, int16_t seekSamples);

// One point of a sound envelope: position in 44 kHz samples, levels
// 0..32768.
struct TSWFSoundEnvelopePoint {
    uint32_t Pos44 = 0;
    uint16_t LeftLevel = 0;
    uint16_t RightLevel = 0;
    bool operator==(const TSWFSoundEnvelopePoint&) const = default;
};

// StartSound (code 15):
//   SoundID UI16, then SOUNDINFO:
//   Reserved UB[2]  SyncStop UB[1]  SyncNoMultiple UB[1]  HasEnvelope UB[1]
//   HasLoops UB[1]  HasOutPoint UB[1]  HasInPoint UB[1]
//   InPoint UI32 (HasInPoint)  OutPoint UI32 (HasOutPoint)  LoopCount UI16 (HasLoops)
//   EnvPoints UI8 and that many points of Pos44 UI32, LeftLevel UI16,
//   RightLevel UI16 (HasEnvelope; at most 255 points)
class TSWFStartSound : public TSWFObject {
public:
    TSWFStartSound() : TSWFObject(tagStartSound) {}
    void Assign(const TBasedSWFObject& source) override;
    void ReadBody(TBitsEngine& engine) override;
    void WriteBody(TBitsEngine& engine) override;

    uint16_t SoundID() const { return FSoundID; }
    void SetSoundID(uint16_t value) { FSoundID = value; }
    bool SyncStop() const { return FSyncStop; }
    void SetSyncStop(bool value) { FSyncStop = value; }
    bool SyncNoMultiple() const { return FSyncNoMultiple; }
    void SetSyncNoMultiple(bool value) { FSyncNoMultiple = value; }
    bool HasInPoint() const { return FHasInPoint; }
    uint32_t InPoint() const { return FInPoint; }
    void SetInPoint(uint32_t value) { FInPoint = value, FHasInPoint = true; }
    bool HasOutPoint() const { return FHasOutPoint; }
    uint32_t OutPoint() const { return FOutPoint; }
    void SetOutPoint(uint32_t value) { FOutPoint = value, FHasOutPoint = true; }
    bool HasLoops() const { return FHasLoops; }
    uint16_t LoopCount() const { return FLoopCount; }
    void SetLoopCount(uint16_t value) { FLoopCount = value, FHasLoops = true; }
    // An empty envelope is written without the HasEnvelope flag; raises
    // EWriteError beyond 255 points on writing.
    const std::vector<TSWFSoundEnvelopePoint>& Envelope() const { return FEnvelope; }
    void SetEnvelope(std::vector<TSWFSoundEnvelopePoint> value) { FEnvelope = std::move(value); }

private:
    uint16_t FSoundID = 0;
    bool FSyncStop = false;
    bool FSyncNoMultiple = false;
    bool FHasInPoint = false;
    bool FHasOutPoint = false;
    bool FHasLoops = false;
    uint32_t FInPoint = 0;
    uint32_t FOutPoint = 0;
    uint16_t FLoopCount = 0;
    std::vector<TSWFSoundEnvelopePoint> FEnvelope;
};

// VideoFrame (code 61):
//   StreamID UI16   FrameNum UI16   video bytes (block or event) to the body's end
class TSWFVideoFrame : public TSWFDataObject {
public:
    TSWFVideoFrame() : TSWFDataObject(tagVideoFrame) {}
    void Assign(const TBasedSWFObject& source) override;
    uint8_t MinVersion() const override { return 6; }
    void ReadBody(TBitsEngine& engine) override;
    void WriteBody(TBitsEngine& engine) override;

    uint16_t FrameNum() const { return FFrameNum; }
    uint16_t StreamID() const { return FStreamID; }
    void SetFrameNum(uint16_t value) { FFrameNum = value; }
    void SetStreamID(uint16_t value) { FStreamID = value; }

private:
    uint16_t FFrameNum = 0;
    uint16_t FStreamID = 0;
};

}  // namespace qv
