/*
 * Reads the 128-byte ID3v1 tag from the end of a file. ReadFromFile loads the whole file and
 * passes it to ReadFromBytes, which resets every field, checks the "TAG" marker and cuts the fixed
 * fields out of the block, cleaning each text field with ID3v1Text.
 */
#include "media/ID3v1.h"

#include "media/MediaFile.h"
#include "platform/ByteReader.h"

namespace qv {

std::string ID3v1Text(const uint8_t* field, size_t length) {
    // n first stops at the first 0 byte, then backs over bytes at or below a blank: "Abc  "
    // followed by a 0 gives "Abc".
    size_t n = 0;
    while (n < length && field[n] != 0) ++n;
    while (n > 0 && field[n - 1] <= ' ') --n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

void TID3v1::ResetData() {
    FExists = false;
    FVersionID = 1;
    FTitle.clear();
    FArtist.clear();
    FAlbum.clear();
    FYear.clear();
    FComment.clear();
    FTrack = 0;
    FGenreID = kID3v1NoGenre;
}

bool TID3v1::ReadFromFile(const std::string& fileName) {
    std::vector<uint8_t> bytes;
    if (!ReadSoundFileBytes(fileName, bytes)) {
        ResetData();
        return false;
    }
    return ReadFromBytes(bytes.data(), bytes.size());
}

bool TID3v1::ReadFromBytes(const uint8_t* data, size_t size) {
    ResetData();
    if (size < kID3v1Size) return false;
    TByteReader reader(data + size - kID3v1Size, kID3v1Size, "ID3v1 tag");
    const uint8_t* t = reader.Take(kID3v1Size);
    // Data of at least 128 bytes with no marker still returns true, with Exists left false.
    if (t[0] != 'T' || t[1] != 'A' || t[2] != 'G') return true;
    FExists = true;
    // Version 1.1: a 0 (or, as some writers do, a blank) before a
    // non-zero track byte.
    FVersionID = ((t[125] == 0 || t[125] == ' ') && t[126] != 0) ? 2 : 1;
    FTitle = ID3v1Text(t + 3, 30);
    FArtist = ID3v1Text(t + 33, 30);
    FAlbum = ID3v1Text(t + 63, 30);
    FYear = ID3v1Text(t + 93, 4);
    if (FVersionID == 1) {
        FComment = ID3v1Text(t + 97, 30);
    } else {
        FComment = ID3v1Text(t + 97, 28);
        FTrack = t[126];
    }
    FGenreID = t[127];
    return true;
}

}  // namespace qv
