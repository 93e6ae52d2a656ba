// TID3v1: the 128-byte ID3v1 / ID3v1.1 tag at the end of an MP3 file.
//
// Layout (offsets in the last 128 bytes of the file):
//     0 "TAG"   3 title (30)   33 artist (30)   63 album (30)   93 year (4)
//    97 comment (30; in ID3v1.1 28 bytes, then 125 = 0 and 126 = track)
//   127 genre index (255 = none)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

constexpr size_t kID3v1Size = 128;
constexpr uint8_t kID3v1NoGenre = 255;

class TID3v1 {
public:
    TID3v1() { ResetData(); }

    void ResetData();
    // Resets, then reads the tag of the file. True when the file could be
    // read (at least 128 bytes), whether or not it holds a tag.
    bool ReadFromFile(const std::string& fileName);
    // The same on a whole file held in memory.
    bool ReadFromBytes(const uint8_t* data, size_t size);

    bool Exists() const { return FExists; }
    uint8_t VersionID() const { return FVersionID; }  // 1 = ID3v1.0, 2 = ID3v1.1
    const std::string& Title() const { return FTitle; }
    const std::string& Artist() const { return FArtist; }
    const std::string& Album() const { return FAlbum; }
    const std::string& Year() const { return FYear; }
    const std::string& Comment() const { return FComment; }
    uint8_t Track() const { return FTrack; }
    uint8_t GenreID() const { return FGenreID; }

private:
    bool FExists;
    uint8_t FVersionID;
    std::string FTitle, FArtist, FAlbum, FYear, FComment;
    uint8_t FTrack;
    uint8_t FGenreID;
};

// A fixed-length text field: cut at its first 0 byte, then trailing
// blanks and control characters removed.
std::string ID3v1Text(const uint8_t* field, size_t length);

}  // namespace qv
