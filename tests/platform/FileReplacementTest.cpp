// Replacing a file through a temporary one beside it: the old file stays
// whole until the new one is complete, nothing is left behind, and no link
// planted at the target's or the temporary's name is written through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/Exceptions.h"
#include "platform/FileReplacement.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;
using namespace qv;
using qv::test::TScratchDir;

namespace {

std::string Text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Put(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// The names in a folder, links included (not followed).
std::set<std::string> Entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

void Replace(const std::string& target, const std::string& text, TTempNameSource names = RandomTempName) {
    TFileReplacement file(target, std::move(names));
    file.Stream().WriteBuffer(text.data(), int64_t(text.size()));
    file.Commit();
}

// Hands out the given names in turn, then fresh ones.
TTempNameSource Names(std::vector<std::string> names) {
    auto next = std::make_shared<size_t>(0);
    return [names, next] {
        const size_t k = (*next)++;
        return k < names.size() ? names[k] : ".fresh-" + std::to_string(k) + ".tmp";
    };
}

}  // namespace

TEST(FileReplacement, TemporaryNamesAreRandomAndHidden) {
    // ".quorvane-" + 16 lower-case hex digits + ".tmp"
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string name = RandomTempName();
        ASSERT_EQ(name.size(), 30u) << name;
        EXPECT_EQ(name.substr(0, 10), ".quorvane-") << name;
        EXPECT_EQ(name.substr(26), ".tmp") << name;
        const std::string digits = name.substr(10, 16);
        EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), 64u);
}

TEST(FileReplacement, ReplacesTheTargetAndLeavesNothingElse) {
    TScratchDir scratch("replace");
    const fs::path target = scratch.Dir() / "movie.swf";
    Replace(target.string(), "first");
    EXPECT_EQ(Text(target), "first");
    Put(target, "an older, longer content");
    {
        TFileReplacement file(target.string());
        file.Stream().WriteBuffer("new", 3);
        // Until the commit the old file is whole and the new one is apart.
        EXPECT_EQ(Text(target), "an older, longer content");
        EXPECT_EQ(fs::path(file.TempPath()).parent_path(), scratch.Dir());
        EXPECT_EQ(Text(file.TempPath()), "new");
        file.Commit();
    }
    EXPECT_EQ(Text(target), "new");
    EXPECT_EQ(Entries(scratch.Dir()), std::set<std::string>{"movie.swf"});
}

// Several MiB in pieces of all sizes, with a seek back to patch the start
// as a movie's length is patched: the disk is handed each MiB as it is
// written, and the file is exactly what was written.
TEST(FileReplacement, LargeFilesWrittenInPiecesStayWhole) {
    TScratchDir scratch("large");
    const fs::path target = scratch.Dir() / "movie.swf";
    std::string text(3 * kWriteBehindBytes + 12345, '\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = char(i * 131 / 7);
    {
        TFileReplacement file(target.string());
        size_t at = 0;
        for (size_t piece = 1; at < text.size(); piece = piece * 3 % 200003) {
            const size_t n = std::min(piece, text.size() - at);
            file.Stream().WriteBuffer(text.data() + at, int64_t(n));
            at += n;
        }
        file.Stream().SetPosition(0);
        file.Stream().WriteBuffer("SWF!", 4);
        file.Stream().Seek(0, TSeekOrigin::soEnd);
        file.Commit();
    }
    text.replace(0, 4, "SWF!");
    EXPECT_EQ(Text(target), text);
}

TEST(FileReplacement, AnUncommittedReplacementLeavesTheOldFile) {
    TScratchDir scratch("abandon");
    const fs::path target = scratch.Dir() / "movie.swf";
    Put(target, "old");
    try {
        TFileReplacement file(target.string());
        file.Stream().WriteBuffer("half of a new", 13);
        throw std::runtime_error("the work failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Text(target), "old");
    EXPECT_EQ(Entries(scratch.Dir()), std::set<std::string>{"movie.swf"});
}

// Whatever already has a drawn name (a link to another file, a dangling
// link, a plain file) is passed over and left as it is.
TEST(FileReplacement, TakenTemporaryNamesAreNeverOpened) {
    TScratchDir scratch("taken");
    const fs::path dir = scratch.Dir();
    Put(dir / "victim", "not to be touched");
    fs::create_symlink(dir / "victim", dir / ".t1");
    fs::create_symlink(dir / "nowhere", dir / ".t2");
    Put(dir / ".t3", "someone's file");
    Replace((dir / "movie.swf").string(), "movie", Names({".t1", ".t2", ".t3"}));
    EXPECT_EQ(Text(dir / "movie.swf"), "movie");
    EXPECT_EQ(Text(dir / "victim"), "not to be touched");
    EXPECT_EQ(fs::read_symlink(dir / ".t1"), dir / "victim");
    EXPECT_EQ(fs::read_symlink(dir / ".t2"), dir / "nowhere");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_EQ(Text(dir / ".t3"), "someone's file");
    EXPECT_EQ(Entries(dir), (std::set<std::string>{".t1", ".t2", ".t3", "movie.swf", "victim"}));
}

// Failures before anything is written: each names the target and the
// reason, creates nothing and leaves what had the name as it was.
TEST(FileReplacement, RefusedTargets) {
    TScratchDir scratch("refused");
    const fs::path dir = scratch.Dir();
    Put(dir / "victim", "not to be touched");
    fs::create_symlink(dir / "victim", dir / "link.swf");
    fs::create_symlink(dir / "nowhere.swf", dir / "dangling.swf");
    fs::create_directory(dir / "folder.swf");
    Put(dir / "busy.swf", "old");
    struct Case {
        std::string Target;
        std::string Reason;
        int Error;
        TTempNameSource Names = RandomTempName;
    } cases[] = {
        {(dir / "link.swf").string(), kTargetIsLinkReason, ELOOP},
        {(dir / "dangling.swf").string(), kTargetIsLinkReason, ELOOP},
        {(dir / "folder.swf").string(), std::strerror(EISDIR), EISDIR},
        {(dir / "missing" / "movie.swf").string(), std::strerror(ENOENT), ENOENT},
        // Every draw taken: the folder is not worth trying further.
        {(dir / "busy.swf").string(), std::strerror(EEXIST), EEXIST, [] { return std::string("victim"); }},
    };
    const std::set<std::string> before = Entries(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target);
        try {
            Replace(c.Target, "new", c.Names);
            ADD_FAILURE() << "replaced";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message(), "Cannot create file \"" + c.Target + "\". " + c.Reason);
            EXPECT_EQ(e.SystemError(), c.Error);
        }
        EXPECT_EQ(Entries(dir), before);
        EXPECT_EQ(Text(dir / "victim"), "not to be touched");
        EXPECT_EQ(Text(dir / "busy.swf"), "old");
        EXPECT_EQ(fs::read_symlink(dir / "link.swf"), dir / "victim");
        EXPECT_FALSE(fs::exists(dir / "nowhere.swf"));
    }
}

// A link that takes the target's name while the new content is written is
// replaced by the new file itself; the file it pointed to stays as it was.
TEST(FileReplacement, ALinkPlantedDuringTheWritingIsReplacedNotFollowed) {
    TScratchDir scratch("race");
    const fs::path dir = scratch.Dir();
    Put(dir / "victim", "not to be touched");
    {
        TFileReplacement file((dir / "movie.swf").string());
        file.Stream().WriteBuffer("movie", 5);
        fs::create_symlink(dir / "victim", dir / "movie.swf");
        file.Commit();
    }
    EXPECT_FALSE(fs::is_symlink(dir / "movie.swf"));
    EXPECT_EQ(Text(dir / "movie.swf"), "movie");
    EXPECT_EQ(Text(dir / "victim"), "not to be touched");
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"movie.swf", "victim"}));
}

// A folder that takes the target's name meanwhile makes the rename fail:
// the error names the target and the temporary file is gone.
TEST(FileReplacement, AFailedRenameRemovesTheTemporary) {
    TScratchDir scratch("rename");
    const fs::path dir = scratch.Dir();
    TFileReplacement file((dir / "movie.swf").string());
    file.Stream().WriteBuffer("movie", 5);
    fs::create_directory(dir / "movie.swf");
    try {
        file.Commit();
        ADD_FAILURE() << "renamed";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file \"" + (dir / "movie.swf").string() + "\". " +
                                   std::strerror(EISDIR));
    }
    EXPECT_EQ(Entries(dir), std::set<std::string>{"movie.swf"});
    EXPECT_TRUE(fs::is_directory(dir / "movie.swf"));
}
