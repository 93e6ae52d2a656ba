/*
 * Loads a sound file whole into memory for the readers, and finds the upper-cased extension that
 * picks which reader describes it.
 */
#include "media/MediaFile.h"

#include <cctype>
#include <exception>

#include "platform/Stream.h"

namespace qv {

bool ReadSoundFileBytes(const std::string& fileName, std::vector<uint8_t>& bytes) {
    bytes.clear();
    try {
        TFileStream file(fileName, TFileMode::fmOpenRead);
        const int64_t size = file.Size();
        // The size limit is checked before anything is allocated; any stream exception returns
        // false with bytes left empty.
        if (size < 0 || uint64_t(size) > kMaxSoundFileSize) return false;
        bytes.resize(size_t(size));
        if (size > 0) file.ReadBuffer(bytes.data(), size);
        return true;
    } catch (const std::exception&) {
        bytes.clear();
        return false;
    }
}

std::string UpperExtension(const std::string& fileName) {
    const std::string::size_type dot = fileName.find_last_of('.');
    const std::string::size_type slash = fileName.find_last_of("/\\");
    // A dot before the last separator belongs to a folder, so "a.b/c" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = fileName.substr(dot);
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace qv
