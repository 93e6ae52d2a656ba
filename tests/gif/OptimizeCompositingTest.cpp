// Optimize against the shared GIF files: every file that loads shows the
// same animation (see GIFAnimation.h) before and after
// Optimize($1F, 0, 0, 8), and after the optimised image is saved and read
// back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "gif/GIFException.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "tests/gif/GIFAnimation.h"
#include "tests/gif/GIFTestSupport.h"
#include "tests/support/TestData.h"

using namespace qv;
using namespace qv::test;
namespace fs = std::filesystem;

namespace {

// Files above this size would be left out to keep the run short under the
// sanitizers; the largest shared file is 0.75 MB.
constexpr uintmax_t MaxFileSize = 1024 * 1024;

std::vector<fs::path> GIFFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(TestDataPath("gif")))
        if (entry.is_regular_file() && entry.path().extension() == ".gif") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(GIFOptimizeFiles, SameAnimationBeforeAndAfter) {
    QV_REQUIRE_TESTDATA();
    int optimised = 0, changedFrames = 0, skipped = 0;
    for (const fs::path& path : GIFFiles()) {
        if (fs::file_size(path) > MaxFileSize) {
            ++skipped;
            continue;
        }
        SCOPED_TRACE(path.string());
        Bytes bytes = ReadFileBytes(path.string());
        TLoaded l;
        try {
            l.Load(bytes);
        } catch (const GIFException&) {
            continue;
        }
        TGIFImage& image = l.Image;
        if (image.SubImages().Count() == 0) continue;
        const TAnimation before = Compose(image);
        std::map<TGIFSubImage*, bool> hadControl;
        for (int i = 0; i < image.SubImages().Count(); ++i)
            hadControl[image.SubImages().SubImage(i)] = image.SubImages().SubImage(i)->HadGraphicControl();
        const int framesBefore = image.SubImages().Count();

        image.Optimize(optAll, 0, 0, 8);
        ++optimised;
        changedFrames += framesBefore - image.SubImages().Count();

        const TAnimation after = Compose(image);
        EXPECT_EQ(before, after);
        for (int i = 0; i < image.SubImages().Count(); ++i) {
            TGIFSubImage* f = image.SubImages().SubImage(i);
            ASSERT_TRUE(hadControl.count(f));
            EXPECT_EQ(hadControl[f], f->HadGraphicControl()) << "frame " << i;
        }

        // The optimised image survives its own file form.
        if (image.SubImages().Count() == 0 || image.Version() == 0) continue;
        TMemoryStream saved;
        image.SaveToStream(saved);
        TLoaded reloaded;
        reloaded.Load(saved.Bytes());
        EXPECT_EQ(after, Compose(reloaded.Image)) << "after reload";
    }
    EXPECT_GT(optimised, 100);
    EXPECT_GT(changedFrames, 0);
    EXPECT_EQ(0, skipped);
}

}  // namespace
