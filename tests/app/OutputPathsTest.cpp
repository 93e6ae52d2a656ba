// The one decision for a file: convert it, or why not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/OutputPaths.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;
using namespace qv;
using qv::test::TScratchDir;

TEST(OutputPaths, PlanFileForEachKindOfSourceAndOutput) {
    TScratchDir scratch("plan");
    const fs::path dir = scratch.Dir();
    for (const char* name : {"plain.gif", "old.gif", "old.swf", "linked.gif", "dangling.gif", "taken.gif",
                             "movie.swf"})
        std::ofstream(dir / name) << "x";
    fs::create_directory(dir / "folder.gif");
    fs::create_directory(dir / "taken.swf");
    // linked.swf points at the existing old.swf and dangling.swf at a path never created; with
    // SkipExisting the first counts as an existing output but the second stays a link case.
    fs::create_symlink(dir / "old.swf", dir / "linked.swf");
    fs::create_symlink(dir / "nowhere.swf", dir / "dangling.swf");
    // One row per PlanFile call; Reason is the text PlanReason must give for Action, empty for
    // Convert.
    struct Case {
        const char* Source;
        bool SkipExisting;
        TFileAction Action;
        const char* Reason;
    } cases[] = {
        {"plain.gif", false, TFileAction::Convert, ""},
        {"old.gif", false, TFileAction::Convert, ""},
        {"old.gif", true, TFileAction::SkipExisting, "output exists"},
        {"missing.gif", false, TFileAction::NoSuchFile, "no such file"},
        {"folder.gif", false, TFileAction::IsFolder, "is a folder"},
        // A link at the output's name is left alone, wherever it points.
        {"linked.gif", false, TFileAction::OutputIsLink, "the output is a symbolic link"},
        {"linked.gif", true, TFileAction::SkipExisting, "output exists"},
        {"dangling.gif", false, TFileAction::OutputIsLink, "the output is a symbolic link"},
        {"dangling.gif", true, TFileAction::OutputIsLink, "the output is a symbolic link"},
        {"taken.gif", false, TFileAction::OutputIsFolder, "the output is a folder"},
        {"taken.gif", true, TFileAction::OutputIsFolder, "the output is a folder"},
    };
    // The cases assume this output folder puts each x.gif's output at x.swf in the scratch folder,
    // where the .swf entries above were made.
    const std::string out = OutputDir(dir.string());
    for (const Case& c : cases) {
        // The same source appears with both flag values, so the trace names both.
        SCOPED_TRACE(std::string(c.Source) + (c.SkipExisting ? " (skip existing)" : ""));
        const TFilePlan plan = PlanFile((dir / c.Source).string(), out, c.SkipExisting);
        // The output name is checked for every action, even when the source is missing.
        EXPECT_EQ(plan.Output, OutputFileName(out, c.Source));
        // Enums are compared as int so a failure prints readable numbers.
        EXPECT_EQ(int(plan.Action), int(c.Action));
        EXPECT_EQ(PlanReason(plan.Action), c.Reason);
    }
    // A movie given as the source would be its own output.
    EXPECT_EQ(int(PlanFile((dir / "movie.swf").string(), out, false).Action), int(TFileAction::SameAsSource));
}
