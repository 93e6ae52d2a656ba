/*
 * Reads title, artist, album, year, track, genre and comment from an ID3v2.3 tag at the start of a
 * file held in memory. ReadFromBytes checks the 10-byte header and takes the tag size from its
 * synchsafe field. It then walks the frames (4-byte ID, big-endian size, 2 flag bytes) and keeps
 * the raw bytes of the seven wanted IDs; ID3Trim, ID3TrackNumber and ID3GenreText turn those bytes
 * into the fields. A tag of another version, or one claiming more bytes than the data holds,
 * counts as existing but gets no text.
 */
#include "media/ID3v2.h"

#include <array>
#include <cstring>
#include <vector>

#include "media/MediaFile.h"
#include "platform/ByteReader.h"

namespace qv {

namespace {

enum TTextFrame { tfTitle, tfArtist, tfAlbum, tfTrack, tfYear, tfGenre, tfComment, tfCount };
constexpr const char* kFrameIDs[tfCount] = {"TIT2", "TPE1", "TALB", "TRCK", "TYER", "TCON", "COMM"};

int TextFrameIndex(const uint8_t id[4]) {
    for (int i = 0; i < tfCount; ++i)
        if (std::memcmp(id, kFrameIDs[i], 4) == 0) return i;
    return -1;
}

}  // namespace

// Each byte gives its low 7 bits: bytes 00 00 02 01 give 2·128 + 1 = 257.
uint32_t SynchsafeToInt(const uint8_t b[4]) {
    return (uint32_t(b[0] & 0x7F) << 21) | (uint32_t(b[1] & 0x7F) << 14) |
           (uint32_t(b[2] & 0x7F) << 7) | uint32_t(b[3] & 0x7F);
}

std::string ID3Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

// Uses only the part before any "/": "3/12" gives 3. An empty number, a non-digit or more than 9
// digits gives 0; any 9 digits fit in 32 bits.
uint32_t ID3TrackNumber(const std::string& text) {
    const std::string number = ID3Trim(text.substr(0, text.find('/')));
    if (number.empty() || number.size() > 9) return 0;
    uint32_t value = 0;
    for (char c : number) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + uint32_t(c - '0');
    }
    return value;
}

// Keeps the text after the last ")": "(17)Rock" gives "Rock", "(17)" gives an empty string, and
// text without ")" is kept whole.
std::string ID3GenreText(const std::string& text) {
    const std::string trimmed = ID3Trim(text);
    const std::string::size_type close = trimmed.find_last_of(')');
    return close == std::string::npos ? trimmed : trimmed.substr(close + 1);
}

void TID3v2::ResetData() {
    FExists = false;
    FVersionID = 0;
    FSize = 0;
    FTitle.clear();
    FArtist.clear();
    FAlbum.clear();
    FTrack = 0;
    FYear.clear();
    FGenre.clear();
    FComment.clear();
}

bool TID3v2::ReadFromFile(const std::string& fileName) {
    std::vector<uint8_t> bytes;
    if (!ReadSoundFileBytes(fileName, bytes)) {
        ResetData();
        return false;
    }
    return ReadFromBytes(bytes.data(), bytes.size());
}

bool TID3v2::ReadFromBytes(const uint8_t* data, size_t size) {
    ResetData();
    TByteReader file(data, size, "ID3v2 tag");
    if (file.Remaining() < kID3v2HeaderSize) return false;
    uint8_t header[kID3v2HeaderSize];
    file.Bytes(header, kID3v2HeaderSize);
    if (header[0] != 'I' || header[1] != 'D' || header[2] != '3') return true;
    FExists = true;
    FVersionID = header[3];
    const uint64_t tagSize = uint64_t(SynchsafeToInt(header + 6)) + kID3v2HeaderSize;
    // A size of 0 marks a tag longer than the data, so the check below skips the frame walk.
    FSize = tagSize > size ? 0 : uint32_t(tagSize);
    if (FVersionID != 3 || FSize == 0) return true;

    // A later frame with the same ID replaces the text of an earlier one.
    std::array<std::string, tfCount> texts;
    // Positions are 64-bit and each frame must end inside the tag: a huge
    // frame size ends the walk instead of wrapping around.
    uint64_t position = kID3v2HeaderSize;
    while (position < FSize) {
        // The rest of the tag cannot hold a frame header: padding.
        if (FSize - position < kID3v2HeaderSize) break;
        file.Seek(size_t(position));
        uint8_t id[4];
        file.Bytes(id, 4);
        const uint32_t frameSize = file.U32BE();
        file.Skip(2);
        const uint64_t frameEnd = position + kID3v2HeaderSize + frameSize;
        if (frameEnd > FSize) break;
        const int which = TextFrameIndex(id);
        if (which >= 0) {
            // At most kID3v2MaxFrameText bytes of a frame are kept; the rest is passed over by
            // moving on to frameEnd.
            const size_t n = frameSize < kID3v2MaxFrameText ? frameSize : kID3v2MaxFrameText;
            texts[size_t(which)] = std::string(reinterpret_cast<const char*>(file.Take(n)), n);
        }
        position = frameEnd;
    }
    FTitle = ID3Trim(texts[tfTitle]);
    FArtist = ID3Trim(texts[tfArtist]);
    FAlbum = ID3Trim(texts[tfAlbum]);
    FYear = ID3Trim(texts[tfYear]);
    FTrack = ID3TrackNumber(texts[tfTrack]);
    FGenre = ID3GenreText(texts[tfGenre]);
    // COMM: encoding byte, 3-letter language, then description and text.
    FComment = texts[tfComment].size() > 4 ? ID3Trim(texts[tfComment].substr(4)) : std::string();
    return true;
}

}  // namespace qv
