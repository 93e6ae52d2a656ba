// Writing a file so that whatever had its name stays whole until the new
// content is complete, and so that nothing planted in the folder is written
// through.
//
// The new content goes into a temporary file beside the target, named
// ".quorvane-<16 random hex digits>.tmp" and opened with O_CREAT | O_EXCL |
// O_NOFOLLOW: a file or a symbolic link that already has the name is never
// opened, another name is drawn instead. Commit() flushes it to disk and
// renames it over the target; rename() replaces the directory entry, so a
// link that appeared at the target's name meanwhile is replaced itself,
// never followed.
//
// A target that is a symbolic link or a folder when the writing starts is
// refused: a link is left to point where its owner made it point, rather
// than replaced by a plain file or written through.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Stream.h"

namespace qv {

// The reason given for a target that is a symbolic link.
inline constexpr const char* kTargetIsLinkReason = "Is a symbolic link";

// Draws the file name (no folder) of a temporary file.
using TTempNameSource = std::function<std::string()>;

// ".quorvane-" + 16 hex digits from the system's random source + ".tmp".
std::string RandomTempName();

class TFileReplacement {
public:
    // Creates the temporary file. Raises EFCreateError naming target (never
    // the temporary): the target is a link (kTargetIsLinkReason, ELOOP) or a
    // folder (EISDIR), its folder cannot be written, or no free name came
    // from names in a few draws.
    explicit TFileReplacement(const std::string& target, TTempNameSource names = RandomTempName);
    // Removes the temporary file unless it was committed.
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    // The temporary file, for the new content.
    TStream& Stream();
    const std::string& Target() const { return FTarget; }
    const std::string& TempPath() const { return FTempPath; }

    // Flushes and closes the temporary file and renames it over the target.
    // Raises EWriteError (flushing) or EFCreateError (renaming) naming the
    // target; the temporary file is removed then and the target is untouched.
    void Commit();

private:
    std::string FTarget;
    std::string FTempPath;
    std::unique_ptr<TFileStream> FFile;
    bool FCommitted = false;
};

}  // namespace qv
