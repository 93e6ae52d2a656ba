#include "tests/support/Player.h"

#include <cstdlib>

#include "tests/support/TestData.h"

namespace qv::test {

std::filesystem::path PlayerToolDir() {
    return std::filesystem::path(TestDataDir()).parent_path() / "tools" / "swfrender";
}

bool PlayerAvailable(std::string& why) {
    if (!std::filesystem::exists("/usr/bin/chromium"))
        why = "/usr/bin/chromium not installed";
    else if (!std::filesystem::exists(PlayerToolDir() / "render"))
        why = "swfrender not found at " + PlayerToolDir().string();
    else if (std::system("node --version > /dev/null 2>&1") != 0)
        why = "node not installed";
    else
        return true;
    return false;
}

}  // namespace qv::test
