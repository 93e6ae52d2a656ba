/*
 * Derives output paths from source paths and folders by plain string work on '/' separators. It
 * finds a default output folder from the running program's location. PlanFile decides whether a
 * source is converted or refused, and PlanReason turns that decision into message text. PlanFile's
 * checks run in a fixed order, so the first condition that matches names the action.
 */
#include "app/OutputPaths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {

// Trailing slashes are stripped down to one character so the root stays "/". For example, "out//"
// gives "out/" and "/" stays "/", while an empty folder gives "/".
std::string OutputDir(const std::string& folder) {
    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir != "/") dir += '/';
    return dir;
}

std::string OutputFileName(const std::string& dir, const std::string& source) {
    // With no slash, find_last_of returns npos and npos + 1 wraps to 0, so the whole source is
    // taken as the name.
    std::string name = source.substr(source.find_last_of('/') + 1);
    std::string::size_type dot = name.find_last_of('.');
    // Only the last extension is removed: "a.tar.gif" gives "a.tar.swf", and a name with no dot is
    // kept whole.
    if (dot != std::string::npos) name.erase(dot);
    return dir + name + ".swf";
}

std::string FolderPart(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ProgramFolder() {
    std::error_code ec;
    // Reads the Linux /proc link to the executable; when that fails, the current working folder is
    // used instead.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return OutputDir(fs::current_path(ec).string());
    return OutputDir(exe.parent_path().string());
}

std::string DefaultOutputFolder() {
    std::string folder = ProgramFolder();
    // access() checks writability against the real user and group IDs.
    if (::access(folder.c_str(), W_OK) == 0) return folder;
    const char* home = std::getenv("HOME");
    if (home && *home && DirectoryExists(home)) return OutputDir(home);
    return folder;
}

bool DirectoryExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec) && !fs::is_directory(path, ec);
}

TFilePlan PlanFile(const std::string& source, const std::string& outputDir, bool skipExisting) {
    TFilePlan plan;
    plan.Output = OutputFileName(outputDir, source);
    std::error_code ec;
    // Order matters here. Skipping comes first, so a missing source whose output exists is skipped
    // rather than reported. The link test uses symlink_status, so a link is refused as a link
    // instead of being followed to a folder or to the source.
    if (skipExisting && FileExists(plan.Output))
        plan.Action = TFileAction::SkipExisting;
    else if (fs::is_directory(source, ec))
        plan.Action = TFileAction::IsFolder;
    else if (!fs::exists(source, ec))
        plan.Action = TFileAction::NoSuchFile;
    else if (fs::is_symlink(fs::symlink_status(plan.Output, ec)))
        plan.Action = TFileAction::OutputIsLink;
    else if (fs::is_directory(plan.Output, ec))
        plan.Action = TFileAction::OutputIsFolder;
    else if (fs::exists(plan.Output, ec) && fs::equivalent(source, plan.Output, ec))
        plan.Action = TFileAction::SameAsSource;
    return plan;
}

std::string PlanReason(TFileAction action) {
    switch (action) {
        case TFileAction::Convert: return {};
        case TFileAction::SkipExisting: return "output exists";
        case TFileAction::SameAsSource: return "the movie would overwrite the file itself";
        case TFileAction::NoSuchFile: return "no such file";
        case TFileAction::IsFolder: return "is a folder";
        case TFileAction::OutputIsLink: return "the output is a symbolic link";
        case TFileAction::OutputIsFolder: return "the output is a folder";
    }
    // Reached only for a value outside the enumerators, since every case returns.
    return {};
}

}  // namespace qv
