// A soundtrack for converted movies: an MP3 or PCM WAVE file checked once,
// then carried in each movie as a streamed sound — a SoundStreamHead2
// before the first frame and one SoundStreamBlock per frame with that
// frame's share of the audio. MP3 frames are carried as they are; PCM is
// carried as uncompressed little-endian samples.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

namespace qv {

class TFlashMovie;

// Why a file cannot be a soundtrack.
enum class TSoundtrackFault {
    CannotRead,
    NotAudio,
    NoMPEGFrame,
    NotLayer3,
    UnsupportedRate,
    UnsupportedWaveFormat,
    UnsupportedSampleSize,
    UnsupportedChannels,
    NoSamples,
};

// The fixed text of a fault; %d stands for the number the message names.
const char* SoundtrackFaultText(TSoundtrackFault fault);

// A file that cannot be a soundtrack: "FILE: reason".
class ESoundtrackError : public Exception {
public:
    ESoundtrackError(const std::string& fileName, TSoundtrackFault fault, long value = 0);
    TSoundtrackFault Fault() const { return FFault; }

private:
    TSoundtrackFault FFault;
};

struct TSoundtrackFrame {
    uint32_t Offset = 0;  // in Bytes
    uint32_t Length = 0;
};

struct TSoundtrack {
    std::string FileName;
    uint8_t Format = 0;        // SWF sound format: MP3 or little-endian PCM
    uint32_t SampleRate = 0;   // Hz: 5512, 11025, 22050 or 44100
    uint8_t RateCode = 0;
    bool Stereo = false;
    bool Is16Bit = true;
    std::vector<uint8_t> Bytes;  // the whole file
    // MP3: the audio frames in order (a leading Xing/Info/VBRI frame left
    // out), each SamplesPerFrame samples long.
    std::vector<TSoundtrackFrame> Frames;
    uint16_t SamplesPerFrame = 0;
    // PCM: the sample data and the bytes of one sample of all channels.
    uint32_t DataOffset = 0;
    uint32_t DataSize = 0;
    uint16_t BlockAlign = 0;

    // Samples per channel the soundtrack holds.
    uint64_t SampleCount() const;
};

// Reads and checks a sound file. A file named .mp3 or .wav (any case) is
// read as that; any other name by its content (RIFF WAVE, else MPEG audio).
// Raises ESoundtrackError for a file that cannot be a soundtrack.
std::shared_ptr<const TSoundtrack> LoadSoundtrack(const std::string& fileName);

// The SoundStreamBlock bodies of a movie of frameCount frames at
// frameRate: block k holds the audio of frame k, as close to its time as
// whole MP3 frames allow. A sound longer than the movie is cut at its end;
// a shorter one has no blocks past its end.
std::vector<std::vector<uint8_t>> SoundtrackBlocks(const TSoundtrack& sound, float frameRate,
                                                   uint32_t frameCount);

// Puts the soundtrack into a built movie: the stream head first, one block
// before each ShowFrame.
void AddSoundtrack(TFlashMovie& movie, const TSoundtrack& sound, float frameRate);

}  // namespace qv
