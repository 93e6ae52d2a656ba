/*
 * Reads and writes the bodies of the sound and video tags. Each ReadBody runs inside
 * ReadBodyInBounds and checks with RequireBodyBytes that the fixed fields are there before reading
 * them. It unpacks the flag bytes into fields and, for tags that carry data, hands what is left of
 * the body to ReadRestAsData. Each WriteBody puts the same fields out in the same order. The
 * MP3-only fields (seek samples, latency seek) are read and written only when the format is MP3.
 * Assign checks the source type through SourceAs, copies the base part, then copies this class's
 * fields.
 */
#include "swf/SWFSound.h"

#include <string>

#include "platform/Exceptions.h"
#include "swf/SWFTagBody.h"

namespace qv {

namespace {

// The rest of the body as an owned block.
void ReadRestAsData(TSWFDataObject& tag, TBitsEngine& body) {
    // Remaining is measured on the bounded body, so the data taken here never runs into the next
    // tag.
    const int64_t count = body.Remaining();
    // The size is checked against kMaxSWFDataSize before anything is allocated, and the error
    // names the tag ID.
    if (count > kMaxSWFDataSize)
        throw EReadError("The data of SWF tag " + std::to_string(tag.TagID()) + " is too large: " +
                         std::to_string(count) + " bytes");
    // An empty remainder stores a null, zero-length block instead of calling ReadBytes(0).
    if (count > 0)
        tag.SetData(body.ReadBytes(size_t(count)));
    else
        tag.SetData(nullptr, 0);
}

}  // namespace

// Maps a rate in Hz to the 2-bit code. 44100 / 8 = 5512.5, so both 5512 and 5513 give kSWFRate5k,
// and 11025 is 44100 / 4.
int SWFSoundRateCode(uint32_t rate) {
    switch (rate) {
        case 5512:
        case 5513: return kSWFRate5k;
        case 11025: return kSWFRate11k;
        case 22050: return kSWFRate22k;
        case 44100: return kSWFRate44k;
        default: return -1;
    }
}

// --- DefineSound ---------------------------------------------------------------

void TSWFDefineSound::Assign(const TBasedSWFObject& source) {
    const auto& src = SourceAs<TSWFDefineSound>(source);
    TSWFDataObject::Assign(src);
    FSeekSamples = src.FSeekSamples;
    FSoundFormat = src.FSoundFormat;
    FSoundID = src.FSoundID;
    FSoundRate = src.FSoundRate;
    FSampleCount = src.FSampleCount;
    FIs16Bit = src.FIs16Bit;
    FIsStereo = src.FIsStereo;
}

// MP3 and little-endian uncompressed need version 4 and Nellymoser needs 6. Native uncompressed,
// ADPCM and any other code give 1.
uint8_t TSWFDefineSound::MinVersion() const {
    if (FSoundFormat == kSWFSoundMP3 || FSoundFormat == kSWFSoundUncompressedLE) return 4;
    if (FSoundFormat == kSWFSoundNellymoser) return 6;
    return 1;
}

// After the ID word, one byte holds 4+2+1+1 bits. For MP3 (2) at 44 kHz (3), 16-bit stereo,
// ReadBody splits 0x2F back into format 2, rate 3 and both flags.
void TSWFDefineSound::WriteBody(TBitsEngine& engine) {
    engine.WriteWord(FSoundID);
    engine.WriteBits(FSoundFormat, 4);
    engine.WriteBits(FSoundRate, 2);
    engine.WriteBit(FIs16Bit);
    engine.WriteBit(FIsStereo);
    engine.WriteDWord(FSampleCount);
    // SeekSamples goes out as its 16-bit two's-complement pattern, and only for MP3. Other formats
    // go straight on to the sound bytes.
    if (FSoundFormat == kSWFSoundMP3) engine.WriteWord(uint16_t(FSeekSamples));
    WriteDataBlock(engine);
}

void TSWFDefineSound::ReadBody(TBitsEngine& engine) {
    ReadBodyInBounds(*this, engine, [this](TBitsEngine& body) {
        // 7 bytes are the ID word (2), the flag byte (1) and the sample count (4).
        RequireBodyBytes(*this, body, 7, "sound ID, format and sample count");
        FSoundID = body.ReadWord();
        const uint8_t flags = body.ReadByte();
        FSoundFormat = flags >> 4;
        FSoundRate = (flags >> 2) & 3;
        FIs16Bit = (flags & 2) != 0;
        FIsStereo = (flags & 1) != 0;
        FSampleCount = body.ReadDWord();
        if (FSoundFormat == kSWFSoundMP3) {
            // For MP3, missing seek bytes fail the read here. SoundStreamHead instead skips its
            // MP3 field when it is absent.
            RequireBodyBytes(*this, body, 2, "seek samples");
            FSeekSamples = int16_t(body.ReadWord());
        }
        // Everything after the fixed fields becomes this tag's owned sound data.
        ReadRestAsData(*this, body);
    });
}

// --- SoundStreamHead, SoundStreamHead2 ------------------------------------------

void TSWFSoundStreamHead::Assign(const TBasedSWFObject& source) {
    const auto& src = SourceAs<TSWFSoundStreamHead>(source);
    TSWFObject::Assign(src);
    FLatencySeek = src.FLatencySeek;
    FPlaybackRate = src.FPlaybackRate;
    FPlayback16Bit = src.FPlayback16Bit;
    FPlaybackStereo = src.FPlaybackStereo;
    FStreamFormat = src.FStreamFormat;
    FStreamRate = src.FStreamRate;
    FStreamSampleCount = src.FStreamSampleCount;
    FStream16Bit = src.FStream16Bit;
    FStreamStereo = src.FStreamStereo;
}

// A stream head with MP3 needs version 4; any other format needs 1.
uint8_t TSWFSoundStreamHead::MinVersion() const { return FStreamFormat == kSWFSoundMP3 ? 4 : 1; }

void TSWFSoundStreamHead::WriteBody(TBitsEngine& engine) {
    // The reserved high nibble of the playback byte is always written as zero.
    engine.WriteBits(0, 4);
    engine.WriteBits(FPlaybackRate, 2);
    engine.WriteBit(FPlayback16Bit);
    engine.WriteBit(FPlaybackStereo);
    engine.WriteBits(FStreamFormat, 4);
    engine.WriteBits(FStreamRate, 2);
    engine.WriteBit(FStream16Bit);
    engine.WriteBit(FStreamStereo);
    engine.WriteWord(FStreamSampleCount);
    // The latency seek word follows only for MP3, mirroring the read side.
    if (FStreamFormat == kSWFSoundMP3) engine.WriteWord(uint16_t(FLatencySeek));
}

void TSWFSoundStreamHead::ReadBody(TBitsEngine& engine) {
    ReadBodyInBounds(*this, engine, [this](TBitsEngine& body) {
        // 4 bytes are the playback byte, the stream byte and the sample count word.
        RequireBodyBytes(*this, body, 4, "formats and sample count");
        const uint8_t playback = body.ReadByte();
        // Shifting without a mask keeps the reserved bits in the rate. For example, byte 0x0E
        // gives rate 3, 16-bit set and mono.
        FPlaybackRate = playback >> 2;
        FPlayback16Bit = (playback & 2) != 0;
        FPlaybackStereo = (playback & 1) != 0;
        const uint8_t stream = body.ReadByte();
        FStreamFormat = stream >> 4;
        FStreamRate = (stream >> 2) & 3;
        FStream16Bit = (stream & 2) != 0;
        FStreamStereo = (stream & 1) != 0;
        FStreamSampleCount = body.ReadWord();
        // The latency seek is read only when at least 2 bytes remain. A short MP3 head is
        // therefore not an error here, unlike in DefineSound.
        if (FStreamFormat == kSWFSoundMP3 && body.Remaining() >= 2) FLatencySeek = int16_t(body.ReadWord());
    });
}

void TSWFSoundStreamHead2::Assign(const TBasedSWFObject& source) {
    // The body is shared with SoundStreamHead. Assign only requires the source to be a
    // SoundStreamHead2 before copying through the base class.
    TSWFSoundStreamHead::Assign(SourceAs<TSWFSoundStreamHead2>(source));
}

// The floor here is version 3 rather than 1. MP3 still needs 4 and Nellymoser 6.
uint8_t TSWFSoundStreamHead2::MinVersion() const {
    if (StreamFormat() == kSWFSoundMP3) return 4;
    if (StreamFormat() == kSWFSoundNellymoser) return 6;
    return 3;
}

// --- SoundStreamBlock ------------------------------------------------------------

void TSWFSoundStreamBlock::Assign(const TBasedSWFObject& source) {
    TSWFDataObject::Assign(SourceAs<TSWFSoundStreamBlock>(source));
}

// The body has no fields of its own, only the data block.
void TSWFSoundStreamBlock::WriteBody(TBitsEngine& engine) { WriteDataBlock(engine); }

void TSWFSoundStreamBlock::ReadBody(TBitsEngine& engine) {
    ReadBodyInBounds(*this, engine, [this](TBitsEngine& body) { ReadRestAsData(*this, body); });
}

std::vector<uint8_t> MP3StreamBlockPrefix(uint16_t sampleCount, int16_t seekSamples) {
    // Both words are little-endian. sampleCount 1152 (0x480) with seek -1 gives bytes 0x80, 0x04,
    // 0xFF, 0xFF.
    const uint16_t seek = uint16_t(seekSamples);
    return {uint8_t(sampleCount), uint8_t(sampleCount >> 8), uint8_t(seek), uint8_t(seek >> 8)};
}

// --- StartSound -------------------------------------------------------------------

void TSWFStartSound::Assign(const TBasedSWFObject& source) {
    const auto& src = SourceAs<TSWFStartSound>(source);
    TSWFObject::Assign(src);
    FSoundID = src.FSoundID;
    FSyncStop = src.FSyncStop;
    FSyncNoMultiple = src.FSyncNoMultiple;
    FHasInPoint = src.FHasInPoint;
    FHasOutPoint = src.FHasOutPoint;
    FHasLoops = src.FHasLoops;
    FInPoint = src.FInPoint;
    FOutPoint = src.FOutPoint;
    FLoopCount = src.FLoopCount;
    FEnvelope = src.FEnvelope;
}

void TSWFStartSound::WriteBody(TBitsEngine& engine) {
    // The limit comes from the one-byte point count. The check runs before any byte is written, so
    // a failing tag emits nothing.
    if (FEnvelope.size() > 255)
        throw EWriteError("A sound envelope holds at most 255 points, not " + std::to_string(FEnvelope.size()));
    engine.WriteWord(FSoundID);
    // Two reserved zero bits come first. The flags then run from 0x20 (SyncStop) down to 0x01
    // (HasInPoint), matching the masks in ReadBody.
    engine.WriteBits(0, 2);
    engine.WriteBit(FSyncStop);
    engine.WriteBit(FSyncNoMultiple);
    // HasEnvelope comes from the vector rather than from a stored flag, so an empty envelope also
    // drops the count byte.
    engine.WriteBit(!FEnvelope.empty());
    engine.WriteBit(FHasLoops);
    engine.WriteBit(FHasOutPoint);
    engine.WriteBit(FHasInPoint);
    // Optional fields follow in the order in-point, out-point, loops, which is the reverse of
    // their flag bits.
    if (FHasInPoint) engine.WriteDWord(FInPoint);
    if (FHasOutPoint) engine.WriteDWord(FOutPoint);
    if (FHasLoops) engine.WriteWord(FLoopCount);
    if (!FEnvelope.empty()) {
        engine.WriteByte(uint8_t(FEnvelope.size()));
        for (const TSWFSoundEnvelopePoint& p : FEnvelope) {
            // Each point is 8 bytes: a 4-byte position and two 2-byte levels.
            engine.WriteDWord(p.Pos44);
            engine.WriteWord(p.LeftLevel);
            engine.WriteWord(p.RightLevel);
        }
    }
}

void TSWFStartSound::ReadBody(TBitsEngine& engine) {
    ReadBodyInBounds(*this, engine, [this](TBitsEngine& body) {
        // 3 bytes are the ID word and the flag byte. The optional fields are read after this check
        // without one of their own.
        RequireBodyBytes(*this, body, 3, "sound ID and flags");
        FSoundID = body.ReadWord();
        const uint8_t flags = body.ReadByte();
        FSyncStop = (flags & 0x20) != 0;
        FSyncNoMultiple = (flags & 0x10) != 0;
        const bool hasEnvelope = (flags & 0x08) != 0;
        FHasLoops = (flags & 0x04) != 0;
        FHasOutPoint = (flags & 0x02) != 0;
        FHasInPoint = (flags & 0x01) != 0;
        // Absent fields are reset to 0, so a reused object keeps no values from an earlier read.
        FInPoint = FHasInPoint ? body.ReadDWord() : 0;
        FOutPoint = FHasOutPoint ? body.ReadDWord() : 0;
        FLoopCount = FHasLoops ? body.ReadWord() : 0;
        // Cleared before reading, so reading a second time replaces the points rather than
        // appending to them.
        FEnvelope.clear();
        if (hasEnvelope) {
            const uint8_t count = body.ReadByte();
            // Each point takes 8 bytes: the count is checked before the loop.
            RequireBodyBytes(*this, body, int64_t(count) * 8, "envelope points");
            // Because count is at most 255, i < count ends before the uint8_t counter could wrap.
            for (uint8_t i = 0; i < count; ++i) {
                TSWFSoundEnvelopePoint p;
                p.Pos44 = body.ReadDWord();
                p.LeftLevel = body.ReadWord();
                p.RightLevel = body.ReadWord();
                FEnvelope.push_back(p);
            }
        }
    });
}

// --- VideoFrame --------------------------------------------------------------------

void TSWFVideoFrame::Assign(const TBasedSWFObject& source) {
    const auto& src = SourceAs<TSWFVideoFrame>(source);
    TSWFDataObject::Assign(src);
    FFrameNum = src.FFrameNum;
    FStreamID = src.FStreamID;
}

void TSWFVideoFrame::WriteBody(TBitsEngine& engine) {
    engine.WriteWord(FStreamID);
    engine.WriteWord(FFrameNum);
    WriteDataBlock(engine);
}

void TSWFVideoFrame::ReadBody(TBitsEngine& engine) {
    ReadBodyInBounds(*this, engine, [this](TBitsEngine& body) {
        // 4 bytes are the stream ID and the frame number words. The rest is the video data.
        RequireBodyBytes(*this, body, 4, "stream ID and frame number");
        FStreamID = body.ReadWord();
        FFrameNum = body.ReadWord();
        ReadRestAsData(*this, body);
    });
}

}  // namespace qv
