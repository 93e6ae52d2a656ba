// TID3v2: the ID3v2 tag at the start of an MP3 file; texts of ID3v2.3 tags.
//
// Header, 10 bytes:  0 "ID3"  3 major version  4 revision  5 flags
//                    6 size, 4 bytes of 7 bits each, most significant first
//                      (the tag without its header)
// ID3v2.3 frame:     0 ID (4 characters)  4 size (u32 big-endian, without
//                    the frame header)  8 flags (2)  10 content
// Only Latin-1 texts are meant: the content is taken as 8-bit text, so the
// encoding byte and any UTF-16 text stay undecoded (trimming removes a
// leading encoding byte of 0).
#pragma once

#include <cstdint>
#include <string>

namespace qv {

constexpr size_t kID3v2HeaderSize = 10;
// Bytes of a frame's content looked at.
constexpr size_t kID3v2MaxFrameText = 250;

class TID3v2 {
public:
    TID3v2() { ResetData(); }

    void ResetData();
    // Resets, then reads the tag. True when the first 10 bytes could be
    // read. The frame walk keeps inside the tag, so it cannot fail.
    bool ReadFromFile(const std::string& fileName);
    bool ReadFromBytes(const uint8_t* data, size_t size);

    bool Exists() const { return FExists; }
    uint8_t VersionID() const { return FVersionID; }
    // The whole tag with its header; 0 without a tag or when the size
    // passes the end of the file.
    uint32_t Size() const { return FSize; }
    const std::string& Title() const { return FTitle; }
    const std::string& Artist() const { return FArtist; }
    const std::string& Album() const { return FAlbum; }
    uint32_t Track() const { return FTrack; }
    const std::string& Year() const { return FYear; }
    const std::string& Genre() const { return FGenre; }
    const std::string& Comment() const { return FComment; }

private:
    bool FExists;
    uint8_t FVersionID;
    uint32_t FSize;
    std::string FTitle, FArtist, FAlbum;
    uint32_t FTrack;
    std::string FYear, FGenre, FComment;
};

// Four bytes of 7 bits each, most significant first.
uint32_t SynchsafeToInt(const uint8_t bytes[4]);
// Blanks and control characters removed at both ends.
std::string ID3Trim(const std::string& text);
// The number before a "/" (or the whole text); 0 when it is not a number.
uint32_t ID3TrackNumber(const std::string& text);
// The text trimmed, with everything up to its last ")" removed.
std::string ID3GenreText(const std::string& text);

}  // namespace qv
