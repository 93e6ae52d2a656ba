/*
 * Loads a WAVE or MP3 file into a TSoundtrack and streams it into a movie. LoadSoundtrack reads
 * the bytes and picks a reader by extension or RIFF signature. LoadWave or LoadMPEG then fills the
 * format fields, rejecting anything an SWF stream cannot carry by throwing ESoundtrackError with a
 * TSoundtrackFault. SoundtrackBlocks slices the samples into one block per movie frame, and
 * AddSoundtrack puts a stream head at the front of the movie and each block just before its
 * frame's ShowFrame. Frames' offsets and DataOffset index into the soundtrack's own Bytes, which
 * both steps share.
 */
#include "app/Soundtrack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "media/MPEGaudio.h"
#include "media/MediaFile.h"
#include "media/SoundReader.h"
#include "movie/FlashMovie.h"
#include "platform/ByteReader.h"
#include "swf/SWFSound.h"

namespace qv {

namespace {

// Pairs a fault with its printf-style message; SoundtrackFaultText searches these in order.
struct TFaultText {
    TSoundtrackFault Fault;
    const char* Text;
};

// Every message of a soundtrack that cannot be used.
constexpr TFaultText kFaultTexts[] = {
    {TSoundtrackFault::CannotRead, "cannot be read"},
    {TSoundtrackFault::NotAudio, "is not a WAVE or MP3 file"},
    {TSoundtrackFault::NoMPEGFrame, "holds no valid MPEG audio frame"},
    {TSoundtrackFault::NotLayer3, "is MPEG Layer %d audio; an SWF movie carries only Layer III (MP3)"},
    {TSoundtrackFault::UnsupportedRate,
     "has a sampling rate of %d Hz; an SWF movie carries 5512, 11025, 22050 or 44100 Hz"},
    {TSoundtrackFault::UnsupportedWaveFormat, "has WAVE format %d; only PCM (format 1) can be carried"},
    {TSoundtrackFault::UnsupportedSampleSize, "has %d-bit samples; only 8- and 16-bit PCM can be carried"},
    {TSoundtrackFault::UnsupportedChannels, "has %d channels; only mono and stereo can be carried"},
    {TSoundtrackFault::NoSamples, "holds no sound samples"},
};

// The fault text is used as the format, so value fills its %d and texts without one ignore it; the
// result is cut to 159 characters by the buffer.
std::string FaultMessage(const std::string& fileName, TSoundtrackFault fault, long value) {
    char text[160];
    std::snprintf(text, sizeof text, SoundtrackFaultText(fault), int(value));
    return fileName + ": " + text;
}

// Offset of a VBR header in a frame with this header (see MPEGaudio.h).
size_t VBRHeaderOffset(const TMPEGFrameHeader& h) {
    // Offsets are counted from the frame's first byte and differ by MPEG version and mono or not.
    const bool mono = h.ModeID == kMPEGModeMono;
    if (h.VersionID == kMPEGVersion1) return mono ? 21 : 36;
    return mono ? 13 : 21;
}

// Channel mode is compared only as mono or not, so any two non-mono modes count as one stream.
bool SameStream(const TMPEGFrameHeader& a, const TMPEGFrameHeader& b) {
    return a.VersionID == b.VersionID && a.LayerID == b.LayerID && a.SampleRateID == b.SampleRateID &&
           (a.ModeID == kMPEGModeMono) == (b.ModeID == kMPEGModeMono);
}

// The header at offset, when 4 valid header bytes lie there.
bool HeaderAt(TByteReader& r, size_t offset, size_t end, TMPEGFrameHeader& header) {
    // The subtraction form keeps offset + 4 from overflowing; fewer than 4 bytes before end means
    // no header.
    if (offset > end || end - offset < 4) return false;
    r.Seek(offset);
    uint8_t b[4];
    r.Bytes(b, 4);
    if (!IsMPEGFrameHeader(b)) return false;
    header = DecodeMPEGFrameHeader(b);
    return true;
}

// The run of frames of one stream in [begin, end): from the first position
// where a header is followed by a second one a frame length on (or by the
// end), while each next frame is a whole frame of the same stream.
std::vector<TSoundtrackFrame> WalkFrames(const std::vector<uint8_t>& bytes, size_t begin, size_t end,
                                         TMPEGFrameHeader& first) {
    std::vector<TSoundtrackFrame> frames;
    TByteReader r(bytes, "MPEG audio");
    size_t p = begin;
    // Searches byte by byte. A header counts only if another header of the same stream follows a
    // frame length on, or if its frame ends exactly at end. If none is found, p reaches end, the
    // walk below adds nothing, and first is left unset.
    for (; p < end; ++p) {
        TMPEGFrameHeader h, next;
        if (!HeaderAt(r, p, end, h)) continue;
        const size_t length = MPEGFrameLength(h);
        if (length == 0 || length > end - p) continue;
        if (p + length == end || (HeaderAt(r, p + length, end, next) && SameStream(h, next))) {
            first = h;
            break;
        }
    }
    TMPEGFrameHeader h;
    // The run stops at the first spot lacking a header, changing stream or running past end, so
    // trailing tags or other data end it.
    while (HeaderAt(r, p, end, h) && SameStream(h, first)) {
        const size_t length = MPEGFrameLength(h);
        if (length == 0 || length > end - p) break;
        frames.push_back({uint32_t(p), uint32_t(length)});
        p += length;
    }
    // A leading Xing, Info or VBRI frame describes the stream; it holds no
    // audio of its own.
    if (!frames.empty()) {
        // o is where Xing or Info would sit for this stream's layout, while VBRI is looked for 36
        // bytes in; idAt refuses an id that would not fit inside the first frame.
        const size_t o = frames[0].Offset + VBRHeaderOffset(first);
        const size_t v = frames[0].Offset + 36;
        const size_t frameEnd = size_t(frames[0].Offset) + frames[0].Length;
        auto idAt = [&](size_t at, const char* id) {
            if (at > frameEnd || frameEnd - at < 4) return false;
            r.Seek(at);
            return std::memcmp(r.Take(4), id, 4) == 0;
        };
        if (idAt(o, "Xing") || idAt(o, "Info") || idAt(v, "VBRI")) frames.erase(frames.begin());
    }
    return frames;
}

void LoadMPEG(TSoundtrack& t, size_t begin, size_t end) {
    TMPEGFrameHeader first;
    t.Frames = WalkFrames(t.Bytes, begin, end, first);
    // Layer and rate are checked on the first frame's header only, after walking.
    if (t.Frames.empty()) throw ESoundtrackError(t.FileName, TSoundtrackFault::NoMPEGFrame);
    if (first.LayerID != kMPEGLayer3)
        throw ESoundtrackError(t.FileName, TSoundtrackFault::NotLayer3, 4 - first.LayerID);
    t.SampleRate = MPEGSampleRate(first.VersionID, first.SampleRateID);
    // A negative code means the rate has no SWF rate code.
    const int code = SWFSoundRateCode(t.SampleRate);
    if (code < 0) throw ESoundtrackError(t.FileName, TSoundtrackFault::UnsupportedRate, long(t.SampleRate));
    t.Format = kSWFSoundMP3;
    t.RateCode = uint8_t(code);
    t.Stereo = first.ModeID != kMPEGModeMono;
    // MP3 streams are always flagged 16-bit.
    t.Is16Bit = true;
    t.SamplesPerFrame = MPEGSamplesPerFrame(first.VersionID, first.LayerID);
}

// WAVE_FORMAT_EXTENSIBLE whose sub-format is PCM: the sub-format GUID at
// 24 in the format block begins with the format tag 1.
bool IsExtensiblePCM(const std::vector<uint8_t>& bytes, const TWaveReader& w) {
    // A format block under 26 bytes cannot hold the two bytes read at 24.
    if (w.FormatTag() != 0xFFFE || w.FmtSize() < 26) return false;
    TByteReader r(bytes, "WAVE format block");
    r.Seek(w.FmtOffset() + 24);
    return r.U16LE() == kWaveFormatPCM;
}

void LoadWave(TSoundtrack& t, const TWaveReader& w) {
    // MPEG audio inside a WAVE data chunk is walked as MP3 within that chunk only.
    if (w.FormatTag() == kWaveFormatMPEG || w.FormatTag() == kWaveFormatMPEGLayer3) {
        if (w.DataSize() == 0) throw ESoundtrackError(t.FileName, TSoundtrackFault::NoSamples);
        LoadMPEG(t, w.DataOffset(), size_t(w.DataOffset()) + w.DataSize());
        return;
    }
    if (w.FormatTag() != kWaveFormatPCM && !IsExtensiblePCM(t.Bytes, w))
        throw ESoundtrackError(t.FileName, TSoundtrackFault::UnsupportedWaveFormat, w.FormatTag());
    if (w.BitsPerSample() != 8 && w.BitsPerSample() != 16)
        throw ESoundtrackError(t.FileName, TSoundtrackFault::UnsupportedSampleSize, w.BitsPerSample());
    if (w.Channels() != 1 && w.Channels() != 2)
        throw ESoundtrackError(t.FileName, TSoundtrackFault::UnsupportedChannels, w.Channels());
    const int code = SWFSoundRateCode(w.SamplesPerSec());
    if (code < 0) throw ESoundtrackError(t.FileName, TSoundtrackFault::UnsupportedRate, long(w.SamplesPerSec()));
    t.Format = kSWFSoundUncompressedLE;
    t.SampleRate = w.SamplesPerSec();
    t.RateCode = uint8_t(code);
    t.Stereo = w.Channels() == 2;
    t.Is16Bit = w.BitsPerSample() == 16;
    // Bytes per sample frame: stereo 16-bit gives 2 × 16 / 8 = 4.
    t.BlockAlign = uint16_t(w.Channels() * w.BitsPerSample() / 8);
    t.DataOffset = w.DataOffset();
    // A trailing partial sample frame is dropped: 1003 data bytes with BlockAlign 4 keep 1000.
    t.DataSize = w.DataSize() - w.DataSize() % t.BlockAlign;
    if (t.DataSize == 0) throw ESoundtrackError(t.FileName, TSoundtrackFault::NoSamples);
}

// First sample of movie frame k at rate samples per second.
uint64_t FrameStartSample(uint64_t k, uint32_t rate, float frameRate) {
    // Floored in double: at 22050 Hz and 24 fps, frame 1 starts at sample 918 (918.75) and frame 2
    // at 1837.
    return uint64_t(std::floor(double(k) * rate / frameRate));
}

}  // namespace

const char* SoundtrackFaultText(TSoundtrackFault fault) {
    for (const TFaultText& t : kFaultTexts)
        if (t.Fault == fault) return t.Text;
    // Used for a fault with no entry in kFaultTexts.
    return "cannot be used as a soundtrack";
}

ESoundtrackError::ESoundtrackError(const std::string& fileName, TSoundtrackFault fault, long value)
    : Exception(FaultMessage(fileName, fault, value)), FFault(fault) {}

uint64_t TSoundtrack::SampleCount() const {
    // MP3 counts whole frames times samples per frame. PCM divides bytes by BlockAlign, giving 0
    // when BlockAlign is 0.
    if (Format == kSWFSoundMP3) return uint64_t(Frames.size()) * SamplesPerFrame;
    return BlockAlign ? DataSize / BlockAlign : 0;
}

std::shared_ptr<const TSoundtrack> LoadSoundtrack(const std::string& fileName) {
    auto t = std::make_shared<TSoundtrack>();
    t->FileName = fileName;
    std::error_code ec;
    // A folder and an unreadable file both give CannotRead.
    if (std::filesystem::is_directory(fileName, ec) || !ReadSoundFileBytes(fileName, t->Bytes))
        throw ESoundtrackError(fileName, TSoundtrackFault::CannotRead);
    std::string ext = UpperExtension(fileName);
    const bool named = ext == ".MP3" || ext == ".WAV";
    // Without a .MP3 or .WAV extension, a RIFF signature in at least 12 bytes means WAVE, and
    // anything else is tried as MP3.
    if (!named) {
        const bool riff = t->Bytes.size() >= 12 && std::memcmp(t->Bytes.data(), "RIFF", 4) == 0;
        ext = riff ? ".WAV" : ".MP3";
    }
    const TWaveReader w("sound" + ext, t->Bytes.data(), t->Bytes.size());
    if (ext == ".WAV") {
        // A zero format tag with no format block means no WAVE structure was found.
        if (w.FormatTag() == 0 && w.FmtSize() == 0) throw ESoundtrackError(fileName, TSoundtrackFault::NotAudio);
        LoadWave(*t, w);
    } else {
        // For MP3, a zero FormatTag from the reader is reported as NoMPEGFrame when the file is
        // named .MP3, else as NotAudio.
        if (w.FormatTag() == 0)
            throw ESoundtrackError(fileName, named ? TSoundtrackFault::NoMPEGFrame : TSoundtrackFault::NotAudio);
        TMPEGaudio m;
        m.ReadFromBytes(t->Bytes.data(), t->Bytes.size());
        // The frame walk starts past the ID3v2 tag's size and runs to the end of the file.
        LoadMPEG(*t, m.ID3v2().Size(), t->Bytes.size());
    }
    return t;
}

// MP3 block k: whole frames while they end by the end of movie frame k, so
// a block never runs ahead of its frame; SeekSamples says how far into the
// block's first frame the movie frame begins.
std::vector<std::vector<uint8_t>> SoundtrackBlocks(const TSoundtrack& sound, float frameRate,
                                                   uint32_t frameCount) {
    std::vector<std::vector<uint8_t>> blocks;
    if (frameRate <= 0) return blocks;
    if (sound.Format == kSWFSoundMP3) {
        // next indexes MP3 frames not yet used; written counts the samples already put in blocks.
        size_t next = 0;
        uint64_t written = 0;
        // Stops once the MP3 frames run out, so there can be fewer blocks than movie frames.
        for (uint32_t k = 0; k < frameCount && next < sound.Frames.size(); ++k) {
            const uint64_t start = FrameStartSample(k, sound.SampleRate, frameRate);
            const uint64_t end = FrameStartSample(k + 1, sound.SampleRate, frameRate);
            const uint64_t before = written;
            std::vector<uint8_t> frames;
            // A frame is taken only if it ends by the end of movie frame k. At 44100 Hz and 12 fps
            // with 1152 samples per frame, frame 0 ends at 3675 and takes 3 frames (3456 samples);
            // frame 1 ends at 7350 and takes 3 more (6912).
            while (next < sound.Frames.size() && written + sound.SamplesPerFrame <= end) {
                const TSoundtrackFrame& f = sound.Frames[next++];
                frames.insert(frames.end(), sound.Bytes.begin() + f.Offset, sound.Bytes.begin() + f.Offset + f.Length);
                written += sound.SamplesPerFrame;
            }
            const uint64_t samples = written - before;
            // seek is how far the movie frame starts past the block's first sample: frame 1 above
            // starts at 3675 against 3456, so seek is 219. It is clamped into int16_t, and the
            // sample count is capped into uint16_t.
            const int64_t seek = int64_t(start) - int64_t(before);
            std::vector<uint8_t> block =
                MP3StreamBlockPrefix(uint16_t(std::min<uint64_t>(samples, UINT16_MAX)),
                                     int16_t(std::clamp<int64_t>(seek, INT16_MIN, INT16_MAX)));
            block.insert(block.end(), frames.begin(), frames.end());
            blocks.push_back(std::move(block));
        }
    } else {
        const uint64_t total = sound.SampleCount();
        for (uint32_t k = 0; k < frameCount; ++k) {
            const uint64_t start = FrameStartSample(k, sound.SampleRate, frameRate);
            // PCM blocks are plain byte slices: they stop once the samples run out, and the last
            // one is cut at total.
            if (start >= total) break;
            const uint64_t end = std::min(total, FrameStartSample(k + 1, sound.SampleRate, frameRate));
            // Offsets are DataOffset plus whole sample frames, so a slice never splits a sample.
            const auto from = sound.Bytes.begin() + long(sound.DataOffset + start * sound.BlockAlign);
            blocks.emplace_back(from, from + long((end - start) * sound.BlockAlign));
        }
    }
    return blocks;
}

void AddSoundtrack(TFlashMovie& movie, const TSoundtrack& sound, float frameRate) {
    // ShowFrame positions are taken before any insertion, and the moves below add back the shift
    // each insertion causes.
    std::vector<size_t> showFrames;
    for (size_t i = 0; i < movie.ObjectList().size(); ++i)
        if (dynamic_cast<const TSWFShowFrame*>(movie.ObjectList()[i].get())) showFrames.push_back(i);

    auto head = std::make_unique<TSWFSoundStreamHead2>();
    head->SetPlaybackRate(sound.RateCode);
    head->SetPlayback16Bit(sound.Is16Bit);
    head->SetPlaybackStereo(sound.Stereo);
    head->SetStreamFormat(sound.Format);
    head->SetStreamRate(sound.RateCode);
    head->SetStream16Bit(sound.Is16Bit);
    head->SetStreamStereo(sound.Stereo);
    // Samples per frame are rounded to nearest and capped at 65535 for the 16-bit field: 22050 Hz
    // at 24 fps gives 918.75, written as 919.
    const double perFrame = std::nearbyint(sound.SampleRate / double(frameRate));
    head->SetStreamSampleCount(uint16_t(std::min(perFrame, 65535.0)));
    movie.AddObject(std::move(head));
    // The stream head goes to index 0, ahead of every frame.
    movie.MoveObject(movie.ObjectList().size() - 1, 0);

    // One block is asked for per ShowFrame; when the sound is shorter, fewer come back and the
    // later frames get none.
    std::vector<std::vector<uint8_t>> blocks = SoundtrackBlocks(sound, frameRate, uint32_t(showFrames.size()));
    for (size_t k = 0; k < blocks.size(); ++k) {
        auto block = std::make_unique<TSWFSoundStreamBlock>();
        block->SetData(std::move(blocks[k]));
        movie.AddObject(std::move(block));
        // The head and the k blocks before this one moved the ShowFrame on.
        movie.MoveObject(movie.ObjectList().size() - 1, showFrames[k] + 1 + k);
    }
}

}  // namespace qv
