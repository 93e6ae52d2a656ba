/*
 * Resolves the shared test-data folder as ../shared/testdata, starting from QV_SOURCE_DIR or, when
 * that variable is unset, from the working directory.
 */
#include "tests/support/TestData.h"

#include <cstdlib>
#include <filesystem>

namespace qv::test {

std::string TestDataDir() {
    const char* root = std::getenv("QV_SOURCE_DIR");
    std::filesystem::path base = root ? std::filesystem::path(root) : std::filesystem::current_path();
    // lexically_normal folds away the "..", so /src/qv becomes /src/shared/testdata.
    return (base / ".." / "shared" / "testdata").lexically_normal().string();
}

std::string TestDataPath(const std::string& relative) {
    return (std::filesystem::path(TestDataDir()) / relative).string();
}

bool TestDataAvailable() { return std::filesystem::is_directory(TestDataDir()); }

}  // namespace qv::test
