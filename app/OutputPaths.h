// Where a movie goes and whether a file is converted at all: the one decision
// that the window, `quorvane FILE` and `quorvane-cli` share.
#pragma once

#include <string>

namespace qv {

// The output folder with exactly one trailing "/".
std::string OutputDir(const std::string& folder);
// Dir + the file name of source with its last extension replaced by ".swf".
std::string OutputFileName(const std::string& dir, const std::string& source);
// The folder part of a path, up to and including its last "/"; empty when
// the path has none.
std::string FolderPart(const std::string& path);
// Folder of the running program with a trailing "/".
std::string ProgramFolder();
// Where movies go when no usable output folder is set: the program's folder
// when it is writable, else the user's home folder (trailing "/").
std::string DefaultOutputFolder();
bool DirectoryExists(const std::string& path);
bool FileExists(const std::string& path);

enum class TFileAction {
    Convert,
    SkipExisting,  // the output exists and existing outputs are kept
    SameAsSource,  // the output would overwrite the source itself
    NoSuchFile,
    IsFolder,
    OutputIsLink,    // a symbolic link has the output's name: left alone
    OutputIsFolder,  // a folder has the output's name
};

struct TFilePlan {
    std::string Output;
    TFileAction Action = TFileAction::Convert;
};

// Decides for one source: Output is outputDir (which ends in "/") + the
// source's name with ".swf". A missing source or a folder is reported as
// such unless its output is skipped first, as the window's run does. An
// output name taken by a symbolic link or a folder is refused before any
// work: a link is neither written through nor replaced.
TFilePlan PlanFile(const std::string& source, const std::string& outputDir, bool skipExisting);

// Why a file is not converted, for messages ("no such file", ...); empty for Convert.
std::string PlanReason(TFileAction action);

}  // namespace qv
