/*
 * Writes to a temporary file and then renames it over the target. The constructor checks the
 * target with lstat, then creates the temporary in the target's folder under a drawn name with
 * exclusive creation, drawing again only on EEXIST. Stream() hands out that file. Commit()
 * flushes, closes and renames it, and on any failure unlinks it and clears FTempPath so the
 * destructor has nothing left to do. Every error names the target, with the system's text when an
 * errno is known.
 */
#include "platform/FileReplacement.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Exceptions.h"

namespace qv {

namespace {

// Names drawn before giving up; each clash means something else took a
// name that 64 random bits made.
constexpr int kNameDraws = 16;

// The trailing slash is kept so a file name can be appended directly: "a/b.png" gives "a/", and a
// path without a slash gives an empty folder, which is the current directory.
std::string FolderOf(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ErrorText(const char* what, const std::string& fileName, const std::string& reason) {
    return std::string(what) + " \"" + fileName + "\". " + reason;
}

// The system's text for the error behind e, or e's own message.
std::string ReasonOf(const EStreamError& e) {
    return e.SystemError() ? std::strerror(e.SystemError()) : e.Message();
}

}  // namespace

std::string RandomTempName() {
    uint64_t value = 0;
    // A short or failed read from getrandom falls back to two 32-bit draws from
    // std::random_device, which overwrite whatever was read.
    if (::getrandom(&value, sizeof value, 0) != ssize_t(sizeof value)) {
        std::random_device device;
        value = (uint64_t(device()) << 32) ^ device();
    }
    // This is 16 digits plus the terminating null. The zero padding keeps every name the same
    // length.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016" PRIx64, value);
    return std::string(".quorvane-") + digits + ".tmp";
}

TFileReplacement::TFileReplacement(const std::string& target, TTempNameSource names)
    : FTarget(target) {
    struct stat st{};
    // lstat sees a link itself rather than what it points to. A missing target is allowed and
    // falls through.
    if (::lstat(target.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            throw EFCreateError(ErrorText("Cannot create file", target, kTargetIsLinkReason), ELOOP);
        if (S_ISDIR(st.st_mode))
            throw EFCreateError(ErrorText("Cannot create file", target, std::strerror(EISDIR)), EISDIR);
    }
    const std::string folder = FolderOf(target);
    for (int draw = 0; draw < kNameDraws; ++draw) {
        const std::string path = folder + names();
        try {
            FFile = std::make_unique<TFileStream>(path, TFileMode::fmCreateExclusive);
            FFile->SetWriteBehind(true);  // Commit flushes it
            FTempPath = path;
            return;
        } catch (const EStreamError& e) {
            // Only a name clash is worth another draw. Any other failure, such as a folder that
            // cannot be written, ends at once.
            if (e.SystemError() != EEXIST)
                throw EFCreateError(ErrorText("Cannot create file", target, ReasonOf(e)), e.SystemError());
        }
    }
    throw EFCreateError(ErrorText("Cannot create file", target, std::strerror(EEXIST)), EEXIST);
}

TFileReplacement::~TFileReplacement() {
    // A successful Commit, or a failed one that already removed the temporary and cleared
    // FTempPath, leaves nothing to remove. Otherwise the stream is closed before unlinking.
    if (FCommitted || FTempPath.empty()) return;
    FFile.reset();
    ::unlink(FTempPath.c_str());
}

TStream& TFileReplacement::Stream() {
    if (!FFile) throw EWriteError(ErrorText("Cannot write file", FTarget, "The file is closed"));
    return *FFile;
}

void TFileReplacement::Commit() {
    if (!FFile) throw EWriteError(ErrorText("Cannot write file", FTarget, "The file is closed"));
    try {
        // Flushing before the rename makes a failed buffered write show up while the target is
        // still untouched.
        FFile->Flush();
    } catch (const EStreamError& e) {
        FFile.reset();
        ::unlink(FTempPath.c_str());
        FTempPath.clear();
        throw EWriteError(ErrorText("Cannot write file", FTarget, ReasonOf(e)), e.SystemError());
    }
    FFile.reset();
    if (::rename(FTempPath.c_str(), FTarget.c_str()) != 0) {
        // errno is saved here because the unlink that follows may overwrite it.
        const int err = errno;
        ::unlink(FTempPath.c_str());
        FTempPath.clear();
        throw EFCreateError(ErrorText("Cannot create file", FTarget, std::strerror(err)), err);
    }
    FCommitted = true;
}

}  // namespace qv
