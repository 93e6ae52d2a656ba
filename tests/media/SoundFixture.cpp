/*
 * Builds small sound files in memory for the sound reader tests: runs of MPEG frames, ID3v2 and
 * ID3v1 tags, RIFF WAVE files and PCM format blocks, which tests join with Cat. Each builder
 * returns a new byte vector. WriteScratchFile saves bytes under the system temp folder, in a
 * directory named after the process ID and the running test, so tests do not write over each
 * other's files.
 */
#include "SoundFixture.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "media/SoundReader.h"

namespace qv::test {

// a is taken by value, so the append works on the caller's copy and returns it.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each frame is the 4-byte header followed by length-4 fill bytes, so length must be at least 4; 5
// frames of 417 give 2085 bytes.
Bytes MPEGFrames(int count, const uint8_t header[4], uint16_t length, uint8_t fill) {
    Bytes out;
    for (int i = 0; i < count; ++i) {
        out.insert(out.end(), header, header + 4);
        out.insert(out.end(), size_t(length - 4), fill);
    }
    return out;
}

Bytes ID3v2Tag(uint8_t version, const std::vector<std::pair<std::string, std::string>>& frames,
               size_t padding) {
    Bytes body;
    // Each frame: 4-character ID, 32-bit big-endian size counting the encoding byte plus the text,
    // two zero flag bytes, encoding byte, text.
    for (const auto& [id, text] : frames) {
        const uint32_t size = uint32_t(text.size() + 1);
        body.insert(body.end(), id.begin(), id.end());
        for (int s = 24; s >= 0; s -= 8) body.push_back(uint8_t(size >> s));
        body.push_back(0);
        body.push_back(0);
        body.push_back(0);  // encoding: Latin-1
        body.insert(body.end(), text.begin(), text.end());
    }
    body.insert(body.end(), padding, 0);
    const uint32_t n = uint32_t(body.size());
    // The tag size is the body length written 7 bits per byte (syncsafe); 200 is written as 0x00
    // 0x00 0x01 0x48. Revision and flags are zero.
    Bytes tag = {'I', 'D', '3', version, 0, 0, uint8_t((n >> 21) & 0x7F), uint8_t((n >> 14) & 0x7F),
                 uint8_t((n >> 7) & 0x7F), uint8_t(n & 0x7F)};
    return Cat(tag, body);
}

Bytes ID3v1Tag(const std::string& title, const std::string& artist, const std::string& album,
               const std::string& year, const std::string& comment, int track, uint8_t genre) {
    Bytes tag(128, 0);
    tag[0] = 'T';
    tag[1] = 'A';
    tag[2] = 'G';
    // Copies at most max characters; the rest of the field stays zero.
    auto put = [&](size_t at, const std::string& s, size_t max) {
        for (size_t i = 0; i < s.size() && i < max; ++i) tag[at + i] = uint8_t(s[i]);
    };
    put(3, title, 30);
    put(33, artist, 30);
    put(63, album, 30);
    put(93, year, 4);
    // A track of 0 or more uses the ID3v1.1 layout: a 28-byte comment, a zero at byte 125 and the
    // track at 126; a negative track leaves all 30 bytes to the comment.
    put(97, comment, track >= 0 ? 28 : 30);
    if (track >= 0) {
        tag[125] = 0;
        tag[126] = uint8_t(track);
    }
    tag[127] = genre;
    return tag;
}

Bytes RiffWave(const std::vector<std::pair<std::string, Bytes>>& chunks) {
    Bytes body = {'W', 'A', 'V', 'E'};
    for (const auto& [id, data] : chunks) {
        body.insert(body.end(), id.begin(), id.end());
        const uint32_t n = uint32_t(data.size());
        // Chunk sizes are little-endian and exclude the pad byte added after odd-sized data.
        for (int s = 0; s < 32; s += 8) body.push_back(uint8_t(n >> s));
        body.insert(body.end(), data.begin(), data.end());
        if (n & 1) body.push_back(0);
    }
    // The RIFF size covers "WAVE" and every chunk, so an empty list gives a 12-byte file with size
    // 4.
    const uint32_t n = uint32_t(body.size());
    Bytes file = {'R', 'I', 'F', 'F', uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    return Cat(file, body);
}

Bytes PCMFormat(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    TWaveFormat f;
    f.FormatTag = tag;
    f.Channels = channels;
    f.SamplesPerSec = rate;
    // E.g. 2 channels of 16 bits give BlockAlign 4 and, at 44,100 Hz, 176,400 bytes per second.
    f.BlockAlign = uint16_t(channels * bits / 8);
    f.AvgBytesPerSec = rate * f.BlockAlign;
    f.BitsPerSample = bits;
    return WriteWaveFormat(f);
}

std::string WriteScratchFile(const std::string& name, const Bytes& bytes) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("qv-sound-" + std::to_string(::getpid())) /
                                (std::string(info->test_suite_name()) + "." + info->name());
    // Creates the folder chain first, because the ofstream below does not create directories.
    std::filesystem::create_directories(dir);
    const std::string path = (dir / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

}  // namespace qv::test
