// A scratch folder for one test: a new folder of its own below the system's
// temporary folder, removed with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace qv::test {

class TScratchDir {
public:
    // The folder's name starts with "qv-" and tag.
    explicit TScratchDir(const std::string& tag = "test");
    ~TScratchDir();
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;

    const std::filesystem::path& Dir() const { return FDir; }
    // The path of name inside the folder (nothing is created).
    std::string Path(const std::string& name) const { return (FDir / name).string(); }
    // Leaves the folder in place, for looking at after a failure.
    void Keep() { FKeep = true; }

private:
    std::filesystem::path FDir;
    bool FKeep = false;
};

}  // namespace qv::test
