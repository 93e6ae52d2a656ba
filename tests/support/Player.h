// The independent SWF player (swfrender: Ruffle in headless Chromium) that
// lies beside the shared test files.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace qv::test {

// Folder of the player's scripts (render, compare).
std::filesystem::path PlayerToolDir();
// True when the player can run; otherwise `why` tells what is missing.
bool PlayerAvailable(std::string& why);

}  // namespace qv::test

// Skips the current test when the player cannot run.
#define QV_REQUIRE_PLAYER()                                              \
    do {                                                                 \
        std::string qvWhy;                                               \
        if (!::qv::test::PlayerAvailable(qvWhy)) GTEST_SKIP() << qvWhy;  \
    } while (0)
