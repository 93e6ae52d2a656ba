// Access to the shared third-party test files, found beside the project.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace qv::test {

// Folder of the shared test files ("../shared/testdata" from the project root).
std::string TestDataDir();
// Full path of a file or folder inside it.
std::string TestDataPath(const std::string& relative);
bool TestDataAvailable();

}  // namespace qv::test

// Skips the current test when the shared test files are absent.
#define QV_REQUIRE_TESTDATA()                                              \
    do {                                                                   \
        if (!::qv::test::TestDataAvailable())                              \
            GTEST_SKIP() << "shared test data not found at "               \
                         << ::qv::test::TestDataDir();                     \
    } while (0)
