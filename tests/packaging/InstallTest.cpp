// What `cmake --install` leaves in a prefix, and the desktop files checked
// by the validators a distribution runs on them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ExternalTool.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;
using namespace qv::test;

namespace {

// The validators and the man page checks read these source files, not the copies in the prefix.
const fs::path kData = fs::path(QV_SOURCE_ROOT) / "data";

// Every file the install step must put into a prefix.
const std::vector<std::string> kInstalledFiles = {
    "bin/quorvane",
    "bin/quorvane-cli",
    "share/applications/quorvane.desktop",
    "share/metainfo/io.github.olvenda.Quorvane.metainfo.xml",
    "share/icons/hicolor/scalable/apps/quorvane.svg",
    "share/icons/hicolor/16x16/apps/quorvane.png",
    "share/icons/hicolor/24x24/apps/quorvane.png",
    "share/icons/hicolor/32x32/apps/quorvane.png",
    "share/icons/hicolor/48x48/apps/quorvane.png",
    "share/icons/hicolor/64x64/apps/quorvane.png",
    "share/icons/hicolor/128x128/apps/quorvane.png",
    "share/icons/hicolor/256x256/apps/quorvane.png",
    "share/icons/hicolor/512x512/apps/quorvane.png",
    "share/man/man1/quorvane.1.gz",
    "share/man/man1/quorvane-cli.1.gz",
    "share/bash-completion/completions/quorvane-cli",
    "share/doc/quorvane/copyright",
    "share/doc/quorvane/changelog.gz",
};

// Runs a tool; its standard output and its errors, and the exit status.
struct TToolRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Every call in one scratch reuses the same two capture files; the log is removed first so that an
// earlier call's errors are not read back as this run's.
TToolRun RunIn(const TScratchDir& scratch, const std::vector<std::string>& args) {
    const fs::path out = scratch.Dir() / "tool.out", log = scratch.Dir() / "tool.log";
    fs::remove(log);
    TToolRun r;
    r.Status = RunTool(args, out, log);
    r.Out = ReadTextFile(out);
    r.Err = ReadTextFile(log);
    return r;
}

// The options a help text names: every "--name" and every "-x" that starts
// an option line.
std::set<std::string> OptionsOf(const std::string& help) {
    // A set, so an option named twice in the help is checked once.
    std::set<std::string> options;
    auto isLower = [](char c) { return c >= 'a' && c <= 'z'; };
    for (size_t i = 0; i < help.size(); ++i) {
        // A dash counts only at the start of a word: at the text's start or after a space, tab,
        // newline or comma; in "file-name" the dash follows 'e' and is skipped.
        const bool starts = i == 0 || help[i - 1] == ' ' || help[i - 1] == '\t' ||
                            help[i - 1] == '\n' || help[i - 1] == ',';
        if (!starts || help[i] != '-') continue;
        size_t j = i + 1;
        // One or two dashes, then a lowercase letter is required, so "-1", "-X" and a lone "--"
        // are skipped.
        if (j < help.size() && help[j] == '-') ++j;
        if (j >= help.size() || !isLower(help[j])) continue;
        while (j < help.size() && (isLower(help[j]) || help[j] == '-')) ++j;
        options.insert(help.substr(i, j - i));
        // Resumes at the first character after the name once the loop's ++i runs.
        i = j - 1;
    }
    return options;
}

// How roff source writes an option: every '-' escaped.
std::string RoffOption(const std::string& option) {
    std::string s;
    // "--help" becomes "\-\-help", the form the page's roff source is searched for.
    for (char c : option) s += c == '-' ? std::string("\\-") : std::string(1, c);
    return s;
}

}  // namespace

TEST(InstallTest, PutsEveryFileIntoThePrefix) {
    TScratchDir scratch("install");
    const fs::path prefix = scratch.Dir() / "prefix";
    const TToolRun install = RunIn(scratch, {QV_CMAKE_COMMAND, "--install", QV_BUILD_ROOT,
                                           "--prefix", prefix.string()});
    ASSERT_EQ(install.Status, 0) << install.Err;
    for (const std::string& file : kInstalledFiles) {
        SCOPED_TRACE(file);
        // Each listed file must exist as a regular file with at least one byte.
        EXPECT_TRUE(fs::is_regular_file(prefix / file));
        EXPECT_GT(fs::file_size(prefix / file), 0u);
    }
    for (const char* program : {"bin/quorvane", "bin/quorvane-cli"}) {
        const auto perms = fs::status(prefix / program).permissions();
        // Only the execute bit for others is checked.
        EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none) << program;
    }
    // Manual pages and changelog: gzip -9 -n of the sources, so that their
    // bytes do not depend on when or where they were made.
    const struct {
        const char* Installed;
        const char* Source;
    } gzipped[] = {
        {"share/man/man1/quorvane.1.gz", "man/quorvane.1"},
        {"share/man/man1/quorvane-cli.1.gz", "man/quorvane-cli.1"},
        {"share/doc/quorvane/changelog.gz", "changelog"},
    };
    for (const auto& g : gzipped) {
        SCOPED_TRACE(g.Installed);
        const std::string bytes = ReadTextFile(prefix / g.Installed);
        // Ten bytes is the fixed gzip header length; the first nine are compared below.
        ASSERT_GE(bytes.size(), 10u);
        // Magic, deflate, no flags (no stored name), MTIME 0, XFL 2 (-9).
        EXPECT_EQ(bytes.substr(0, 9), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02", 9));
        // Without gzip only the header is checked, not the content.
        if (HasTool("gzip")) {
            const TToolRun unpacked = RunIn(scratch, {"gzip", "-dc", (prefix / g.Installed).string()});
            EXPECT_EQ(unpacked.Status, 0) << unpacked.Err;
            // The unpacked bytes must equal the source file exactly.
            EXPECT_EQ(unpacked.Out, ReadTextFile(kData / g.Source));
        }
    }
    // The installed program runs from the prefix.
    const TToolRun version = RunIn(scratch, {(prefix / "bin/quorvane-cli").string(), "--version"});
    EXPECT_EQ(version.Status, 0) << version.Err;
    // Exactly the program name, a space, the build's version string and one newline.
    EXPECT_EQ(version.Out, "quorvane-cli " QV_VERSION_STRING "\n");
}

TEST(InstallTest, DesktopEntryPassesTheValidatorAndOpensGifs) {
    QV_REQUIRE_TOOLS("desktop-file-validate");
    TScratchDir scratch("desktop");
    const fs::path entry = kData / "quorvane.desktop";
    const TToolRun check = RunIn(scratch, {"desktop-file-validate", entry.string()});
    EXPECT_EQ(check.Status, 0);
    // Hints and errors alike are printed; a clean entry prints nothing.
    EXPECT_EQ(check.Out + check.Err, "");
    const std::string text = ReadTextFile(entry);
    // Each key is searched between newlines, so it must sit on a line of its own, not the file's
    // first one.
    EXPECT_NE(text.find("\nMimeType=image/gif;\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=quorvane %f\n"), std::string::npos);
    EXPECT_NE(text.find("\nIcon=quorvane\n"), std::string::npos);
}

TEST(InstallTest, MetainfoPassesTheValidator) {
    QV_REQUIRE_TOOLS("appstreamcli");
    TScratchDir scratch("metainfo");
    // --no-net keeps the validator from making network checks.
    const TToolRun check = RunIn(scratch, {"appstreamcli", "validate", "--no-net",
                                         (kData / "io.github.olvenda.Quorvane.metainfo.xml").string()});
    EXPECT_EQ(check.Status, 0) << check.Out << check.Err;
    // It names the desktop entry it belongs to.
    EXPECT_NE(ReadTextFile(kData / "io.github.olvenda.Quorvane.metainfo.xml")
                  .find("<launchable type=\"desktop-id\">quorvane.desktop</launchable>"),
              std::string::npos);
}

TEST(InstallTest, ManualPagesRenderWithoutWarnings) {
    QV_REQUIRE_TOOLS("man");
    TScratchDir scratch("man");
    for (const char* page : {"quorvane.1", "quorvane-cli.1"}) {
        SCOPED_TRACE(page);
        // MANWIDTH fixes the width at 80 columns, --warnings sends formatter warnings to standard
        // error, which must stay empty, and -l reads the file path instead of searching the
        // manual.
        const TToolRun render = RunIn(scratch, {"env", "MANWIDTH=80", "man", "--warnings", "-l",
                                              (kData / "man" / page).string()});
        EXPECT_EQ(render.Status, 0);
        EXPECT_EQ(render.Err, "");
        // Both section headings must appear in the rendered page.
        EXPECT_NE(render.Out.find("EXIT STATUS"), std::string::npos);
        EXPECT_NE(render.Out.find("EXAMPLES"), std::string::npos);
    }
    EXPECT_NE(ReadTextFile(kData / "man" / "quorvane.1").find("~/.config/Olvenda/Quorvane.conf"),
              std::string::npos);
}

// Every option a program's --help names is in its manual page, and every
// option of quorvane-cli is offered by its bash completion.
TEST(InstallTest, ManualPagesAndCompletionCoverEveryOption) {
    TScratchDir scratch("options");
    struct TProgram {
        const char* Path;
        const char* Page;
        bool Completion;
    };
    // Only the command-line program is checked against the completion script.
    for (const TProgram& p : {TProgram{QV_CLI_PROGRAM, "quorvane-cli.1", true},
                              TProgram{QV_WINDOW_PROGRAM, "quorvane.1", false}}) {
        SCOPED_TRACE(p.Page);
        const TToolRun help = RunIn(scratch, {p.Path, "--help"});
        ASSERT_EQ(help.Status, 0) << help.Err;
        const std::string page = ReadTextFile(kData / "man" / p.Page);
        const std::string completion = ReadTextFile(kData / "completion" / "quorvane-cli");
        // --help and --version are appended on lines of their own, so both must be documented even
        // if the help text leaves them out.
        for (const std::string& option : OptionsOf(help.Out + "\n--help\n--version\n")) {
            EXPECT_NE(page.find(RoffOption(option)), std::string::npos) << option;
            if (p.Completion) {
                // Each option must appear in the script right after a space.
                EXPECT_NE(completion.find(" " + option), std::string::npos) << option;
            }
        }
    }
}

TEST(InstallTest, CompletionOffersOptionsAndValues) {
    QV_REQUIRE_TOOLS("bash");
    TScratchDir scratch("completion");
    // extglob is set before sourcing; the first call completes the partial word "--tim" at index
    // 1, the second asks for the values after "--timing" with an empty current word.
    const std::string script =
        "shopt -s extglob; source \"$1\"; "
        "COMP_WORDS=(quorvane-cli --tim); COMP_CWORD=1; _quorvane_cli; echo \"${COMPREPLY[*]}\"; "
        "COMP_WORDS=(quorvane-cli --timing ''); COMP_CWORD=2; _quorvane_cli; echo \"${COMPREPLY[*]}\"";
    // With bash -c, the word after the script becomes $0, so the completion file is $1, the path
    // the script sources.
    const TToolRun run = RunIn(scratch, {"bash", "-c", script, "bash",
                                       (kData / "completion" / "quorvane-cli").string()});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // One echoed line per call: the completed option, then the values in their order.
    EXPECT_EQ(run.Out, "--timing\nclassic browser\n");
}
