// Whole-file loading for the sound readers, which look at a file's bytes
// in memory through TByteReader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Largest sound file the readers load (1 GiB); every offset of such a
// file fits the readers' 32-bit fields.
constexpr uint64_t kMaxSoundFileSize = uint64_t(1) << 30;

// Reads the whole file into bytes. False (and bytes empty) when the file
// cannot be opened or read, or is larger than kMaxSoundFileSize.
bool ReadSoundFileBytes(const std::string& fileName, std::vector<uint8_t>& bytes);

// The file name's extension upper-cased, with its dot (".MP3"); empty
// when the name has none.
std::string UpperExtension(const std::string& fileName);

}  // namespace qv
