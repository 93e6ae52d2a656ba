#include "app/TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/Exceptions.h"

namespace fs = std::filesystem;

namespace qv {

TTempFolder::TTempFolder() {
    // TMPDIR is honoured as given: a folder that cannot be used there is an
    // error, not a reason to write somewhere the user did not choose.
    const char* tmpdir = std::getenv("TMPDIR");
    const fs::path base = tmpdir && *tmpdir ? fs::path(tmpdir) : fs::path("/tmp");
    std::string pattern = (base / "quorvane-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))  // mode 0700
        throw EFCreateError("Cannot create a temporary folder in \"" + base.string() + "\". " +
                            std::strerror(errno));
    FPath = name.data();
}

TTempFolder::~TTempFolder() {
    std::error_code ec;
    fs::remove_all(FPath, ec);
}

std::string TTempFolder::File(const std::string& name) const { return FPath + "/" + name; }

void TTempFolder::Delete(const std::string& name) const {
    std::error_code ec;
    fs::remove(File(name), ec);
}

}  // namespace qv
