// A private folder for the temporary files of one conversion run.
#pragma once

#include <string>

namespace qv {

// Created with mode 0700 under $TMPDIR (or /tmp when it is unset); removed with
// everything in it when the object goes away, however the run ends.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::string& Path() const { return FPath; }
    // Path of a file inside the folder.
    std::string File(const std::string& name) const;
    // Deletes a file of the folder; a missing file is no error.
    void Delete(const std::string& name) const;

private:
    std::string FPath;
};

}  // namespace qv
