/*
 * Creates a uniquely named folder with mkdtemp from a "qv-<tag>-XXXXXX" pattern, and removes it
 * recursively in the destructor unless Keep was called.
 */
#include "tests/support/ScratchDir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace qv::test {

TScratchDir::TScratchDir(const std::string& tag) {
    const std::string pattern = (std::filesystem::temp_directory_path() / ("qv-" + tag + "-XXXXXX")).string();
    // mkdtemp replaces the X characters in place, so it needs a writable, NUL-terminated copy of
    // the pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
        throw std::runtime_error("cannot make a scratch folder " + pattern + ": " + std::strerror(errno));
    FDir = name.data();
}

TScratchDir::~TScratchDir() {
    if (FKeep) return;
    std::error_code ec;
    std::filesystem::remove_all(FDir, ec);
}

}  // namespace qv::test
