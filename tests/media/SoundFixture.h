// Small sound files built in code for the sound reader tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

using Bytes = std::vector<uint8_t>;

// MPEG-1 Layer III, 128 kbit/s, 44,100 Hz, stereo, no CRC: frames of 417
// bytes, 418 with padding.
constexpr uint8_t kFrame128[4] = {0xFF, 0xFB, 0x90, 0x00};
constexpr uint8_t kFrame128Padded[4] = {0xFF, 0xFB, 0x92, 0x00};

// count frames of the given header, each filled with `fill` after the
// header, alternating unpadded/padded when alternate is set.
Bytes MPEGFrames(int count, const uint8_t header[4], uint16_t length, uint8_t fill = 0x55);
// An ID3v2 tag of the given version holding the frames (ID, text) with an
// encoding byte 0 before each text, then `padding` zero bytes.
Bytes ID3v2Tag(uint8_t version, const std::vector<std::pair<std::string, std::string>>& frames,
               size_t padding = 0);
// A 128-byte ID3v1 tag.
Bytes ID3v1Tag(const std::string& title, const std::string& artist, const std::string& album,
               const std::string& year, const std::string& comment, int track, uint8_t genre);
// A RIFF WAVE file: the chunks in order (ID, data), each padded to even size.
Bytes RiffWave(const std::vector<std::pair<std::string, Bytes>>& chunks);
Bytes PCMFormat(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits);

Bytes Cat(Bytes a, const Bytes& b);
// Writes bytes into a fresh file in the test's scratch folder; returns its path.
std::string WriteScratchFile(const std::string& name, const Bytes& bytes);

}  // namespace qv::test
