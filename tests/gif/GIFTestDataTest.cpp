// The reader against the shared third-party GIF files: every file loads or
// fails with GIFException; decoded indices and colour maps give the
// reference pixels where the sets define them without compositing; every
// prefix of a few good files is survived; files survive a save and reload.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "tests/gif/GIFTestSupport.h"
#include "tests/support/TestData.h"

using namespace qv;
using namespace qv::test;
namespace fs = std::filesystem;

namespace {

// Walks the folder recursively and keeps regular files whose extension matches exactly, dot
// included and case sensitive, so ".gif" does not pick up "X.GIF".
std::vector<fs::path> FilesUnder(const std::string& relative, const std::string& extension) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(TestDataPath(relative)))
        if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
    // Directory iteration order depends on the file system; sorting fixes the order in which files
    // are reported and loaded.
    std::sort(files.begin(), files.end());
    return files;
}

// Loads a file; false with the message when it fails with GIFException.
// Any other exception fails the test.
bool TryLoad(TLoaded& l, const Bytes& bytes, std::string* error = nullptr) {
    // GIFException is caught before std::exception, so its handler runs even if it also derives
    // from std::exception; exceptions of neither kind are not caught here and leave the test.
    try {
        l.Load(bytes);
        return true;
    } catch (const GIFException& e) {
        if (error) *error = e.Message();
        return false;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not a GIFException: " << e.what();
        return false;
    }
}

// Own-size RGBA of a frame: colour from the effective map, alpha 0 for the
// transparent index.
Bytes FrameRGBA(TGIFSubImage& f) {
    // Builds width*height RGBA quadruples in PixelData order, using the frame's own size rather
    // than the logical screen.
    TGIFColorMap& map = f.ActiveColorMap();
    // Transparency needs both the flag and a graphic control block; otherwise t stays 0 but is
    // never used because transparent is false.
    bool transparent = f.HasTransparency() && f.GraphicControl();
    uint8_t t = transparent ? f.GraphicControl()->TransparentColorIndex() : 0;
    Bytes out;
    out.reserve(size_t(f.PixelDataSize()) * 4);
    for (uint32_t i = 0; i < f.PixelDataSize(); ++i) {
        uint8_t v = f.PixelData()[i];
        // An index at or beyond the map count gives black, still opaque unless it is the
        // transparent index: with 4 entries, index 6 becomes (0, 0, 0, 255).
        const uint8_t* c = v < map.Count() ? map.Triples() + v * 3 : nullptr;
        out.push_back(c ? c[0] : 0);
        out.push_back(c ? c[1] : 0);
        out.push_back(c ? c[2] : 0);
        out.push_back(transparent && v == t ? 0 : 255);
    }
    return out;
}

// Table-driven CRC-32 with the reflected polynomial 0xEDB88320, built once on first call. The
// inversion on entry and exit lets a result be passed back in as crc, so Crc32(b, Crc32(a)) equals
// the CRC of a followed by b.
uint32_t Crc32(const Bytes& data, uint32_t crc = 0) {
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    crc = ~crc;
    for (uint8_t b : data) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Reads an INI-like file into "section.key" entries, for example "[config]" then "frames = a,b"
// gives "config.frames" -> "a,b". Keys before any section get a leading dot. A file that cannot be
// opened yields an empty map.
std::map<std::string, std::string> ReadConf(const fs::path& path) {
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    std::string line, section;
    while (std::getline(in, line)) {
        // Only a '#' in the first column marks a comment.
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // For "[config]", find gives 7 and the substring is "config"; without ']' the npos
            // arithmetic keeps the rest of the line.
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Trims spaces only, not tabs; an all-space string becomes empty, because erase(0, npos)
        // clears it and the second erase then starts at 0.
        auto trim = [](std::string s) {
            s.erase(0, s.find_first_not_of(' '));
            s.erase(s.find_last_not_of(' ') + 1);
            return s;
        };
        values[section + "." + trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    return values;
}

// Splits on commas and drops empty parts without trimming: "a,,b" gives {"a","b"} but "a, b" gives
// {"a"," b"}.
std::vector<std::string> Split(const std::string& s) {
    std::vector<std::string> parts;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, ','))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// Files of the sets that are refused, with the reason. Outside the folders
// of deliberately damaged files, every other file must load.
const std::map<std::string, std::string> kRefused = {
    // A local table announced, but the file ends.
    {"pygif-test-suite/image-zero-height.gif", "Premature end of data"},
    {"pygif-test-suite/image-zero-size.gif", "Premature end of data"},
    // The trailer byte is taken as the minimum code size (59).
    {"pygif-test-suite/image-zero-width.gif", "GIF 数据无效"},
    {"pillow/zero_width.gif", "GIF 数据无效"},
    // Minimum code size 12.
    {"pygif-test-suite/overflow-codes.gif", "GIF 数据无效"},
    {"pygif-test-suite/overflow-codes-max.gif", "GIF 数据无效"},
    {"libnsgif/data/lzwoob.gif", "GIF 数据无效"},
    // Above the pixel cap.
    {"pygif-test-suite/max-size.gif",
     "logical screen (65535 x 65535 pixels) is over the limit of 268435456 pixels"},
    // A large frame whose image data is refused.
    {"pillow/decompression_bomb.gif", "GIF 数据无效"},
    // An extension label without a class.
    {"pygif-test-suite/unknown-extension.gif", "Unknown extension type"},
    {"libnsgif/data/lzwof.gif", "Circular decoder table entry"},
};

// Matches the folder name anywhere in the relative path, so nested copies of these folders count
// too.
bool InDamagedFolder(const std::string& relative) {
    for (const char* folder : {"ns-afl-gif/", "crashtest/", "regression/", "stall/"})
        if (relative.find(folder) != std::string::npos) return true;
    return false;
}

// Forward slashes on every platform, so the result can be looked up in kRefused.
std::string RelativeToGifFolder(const fs::path& path) {
    return fs::relative(path, TestDataPath("gif")).generic_string();
}

}  // namespace

// A file that loads must not be in kRefused, and each of its frames must hold exactly width*height
// indices. A file that fails outside the damaged folders must be listed, with exactly this
// message.
TEST(GIFTestData, EveryFileLoadsOrFailsWithGIFException) {
    QV_REQUIRE_TESTDATA();
    int loaded = 0, failed = 0;
    for (const fs::path& path : FilesUnder("gif", ".gif")) {
        std::string relative = RelativeToGifFolder(path);
        SCOPED_TRACE(relative);
        TLoaded l;
        std::string error;
        if (TryLoad(l, ReadFileBytes(path.string()), &error)) {
            ++loaded;
            EXPECT_EQ(kRefused.count(relative), 0u);
            for (int i = 0; i < l.Image.SubImages().Count(); ++i) {
                TGIFSubImage* f = l.Image.SubImages().SubImage(i);
                EXPECT_EQ(f->PixelDataSize(), uint32_t(f->Width()) * f->Height());
            }
        } else {
            ++failed;
            if (!InDamagedFolder(relative)) {
                // ASSERT ends the whole test at the first unlisted failure, so later files are not
                // checked.
                ASSERT_EQ(kRefused.count(relative), 1u) << error;
                EXPECT_EQ(kRefused.at(relative), error);
            }
        }
    }
    std::cout << "loaded " << loaded << ", failed cleanly " << failed << "\n";
}

// image-gif: CRC-32 over the own-size RGBA of every frame, in file order.
TEST(GIFTestData, ImageGifFrameChecksums) {
    QV_REQUIRE_TESTDATA();
    // Each line is "path:crc" with a decimal CRC. rfind takes the last colon, and only the last
    // path component is used to find the sample; lines without a colon are skipped.
    std::ifstream in(TestDataPath("gif/image-gif/results.txt"));
    std::string line;
    int compared = 0;
    while (std::getline(in, line)) {
        auto colon = line.rfind(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        name = name.substr(name.rfind('/') + 1);
        uint32_t expected = uint32_t(std::stoul(line.substr(colon + 1)));
        SCOPED_TRACE(name);
        TLoaded l;
        ASSERT_TRUE(TryLoad(l, ReadFileBytes(TestDataPath("gif/image-gif/samples/" + name))));
        // Starting from 0 and chaining over frames gives the CRC of all frames' RGBA concatenated
        // in file order.
        uint32_t crc = 0;
        for (int i = 0; i < l.Image.SubImages().Count(); ++i)
            crc = Crc32(FrameRGBA(*l.Image.SubImages().SubImage(i)), crc);
        EXPECT_EQ(crc, expected);
        ++compared;
    }
    // Exactly 12 entries must be checked, so a shortened results file also fails.
    EXPECT_EQ(compared, 12);
}

// Wuffs: the index of every pixel of a frame, and BGRA palettes.
TEST(GIFTestData, WuffsIndexesAndPalettes) {
    QV_REQUIRE_TESTDATA();
    struct Case {
        const char* gif;
        int frame;
        const char* indexes;
        const char* palette;
    } cases[] = {
        {"bricks-dither.gif", 0, "bricks-dither.indexes", "bricks-dither.palette"},
        {"bricks-nodither.gif", 0, "bricks-nodither.indexes", "bricks-nodither.palette"},
        {"bricks-gray.gif", 0, "bricks-gray.indexes", nullptr},
    };
    // Case holds const char*, so the generated index file names live in a static vector. Every
    // push happens before any c_str() is taken, so no pointer is invalidated by reallocation while
    // all is in use.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    static std::vector<std::string> names;
    for (int i = 0; i < 15; ++i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "muybridge-frame-%03d.indexes", i);
        names.push_back(buf);
    }
    for (int i = 0; i < 15; ++i) all.push_back({"muybridge.gif", i, names[size_t(i)].c_str(), nullptr});
    for (const Case& c : all) {
        SCOPED_TRACE(std::string(c.gif) + " " + c.indexes);
        TLoaded l;
        ASSERT_TRUE(TryLoad(l, ReadFileBytes(TestDataPath(std::string("gif/wuffs/") + c.gif))));
        ASSERT_GT(l.Image.SubImages().Count(), c.frame);
        TGIFSubImage* f = l.Image.SubImages().SubImage(c.frame);
        Bytes expected = ReadFileBytes(TestDataPath(std::string("gif/wuffs/") + c.indexes));
        // The index file must equal the decoded indices byte for byte, which also checks its
        // length.
        ASSERT_EQ(Bytes(f->PixelData(), f->PixelData() + f->PixelDataSize()), expected);
        if (c.palette) {
            Bytes bgra = ReadFileBytes(TestDataPath(std::string("gif/wuffs/") + c.palette));
            TGIFColorMap& map = f->ActiveColorMap();
            // Palette files store 4 bytes per entry in B, G, R, A order, so entry i is rebuilt
            // from offsets 4i+2, 4i+1 and 4i; alpha is ignored.
            for (int i = 0; i < map.Count(); ++i)
                EXPECT_EQ(map.Entry(i), RGBColor(bgra[size_t(i) * 4 + 2], bgra[size_t(i) * 4 + 1],
                                                 bgra[size_t(i) * 4]))
                    << i;
        }
    }
}

// pygif: frames that cover the logical screen and show no earlier frame
// through transparency equal the expected (composited) picture.
TEST(GIFTestData, PygifFramesWithoutCompositing) {
    QV_REQUIRE_TESTDATA();
    int compared = 0;
    // Each .conf lists its frame sections in config.frames, and each section may name an expected
    // RGBA file under its "pixels" key. Inputs listed in kRefused are skipped rather than loaded.
    for (const fs::path& conf : FilesUnder("gif/pygif-test-suite", ".conf")) {
        auto values = ReadConf(conf);
        std::vector<std::string> frames = Split(values["config.frames"]);
        if (frames.empty()) continue;
        SCOPED_TRACE(conf.filename().string());
        fs::path dir = conf.parent_path();
        TLoaded l;
        if (kRefused.count(RelativeToGifFolder(dir / values["config.input"]))) continue;
        ASSERT_TRUE(TryLoad(l, ReadFileBytes((dir / values["config.input"]).string())));
        TGIFImage& image = l.Image;
        // Frames of the suite are images; a frame without an image (e.g. a
        // trailing comment) is none.
        std::vector<TGIFSubImage*> images;
        for (int i = 0; i < image.SubImages().Count(); ++i)
            if (!image.SubImages().SubImage(i)->IsEmpty()) images.push_back(image.SubImages().SubImage(i));
        // The decoded image count must match the suite's frame count for frames to pair up by
        // position.
        if (images.size() != frames.size()) continue;  // several images make one shown frame
        for (size_t i = 0; i < frames.size(); ++i) {
            TGIFSubImage* f = images[i];
            std::string pixels = values[frames[i] + ".pixels"];
            if (pixels.empty()) continue;
            // Only frames at (0,0) that cover the whole logical screen can equal the expected
            // picture without compositing.
            if (f->Left() != 0 || f->Top() != 0 || f->Width() != image.Width() || f->Height() != image.Height())
                continue;
            Bytes rgba = FrameRGBA(*f);
            bool showsThrough = false;
            for (size_t p = 3; p < rgba.size(); p += 4)
                if (rgba[p] == 0) {
                    // A transparent pixel in the first frame is compared as (0,0,0,0). In a later
                    // frame it would show an earlier frame, so that frame is skipped.
                    showsThrough = i > 0;
                    // Clears R, G and B at p-3..p-1; alpha at p is already 0.
                    std::fill(rgba.begin() + long(p - 3), rgba.begin() + long(p), 0);
                }
            if (showsThrough) continue;
            SCOPED_TRACE(frames[i]);
            EXPECT_EQ(rgba, ReadFileBytes((dir / pixels).string()));
            ++compared;
        }
    }
    // More than 40 frames must actually be compared, so skipping almost everything still fails.
    EXPECT_GT(compared, 40);
}

TEST(GIFTestData, TruncationSweep) {
    QV_REQUIRE_TESTDATA();
    const char* files[] = {
        "gif/pygif-test-suite/animation.gif",
        "gif/pygif-test-suite/interlace.gif",
        "gif/pygif-test-suite/loop-buffer.gif",
        "gif/pygif-test-suite/plain-text.gif",
        "gif/pillow/comment_after_last_frame.gif",
        "gif/image-gif/samples/anim-gr.gif",
        "gif/wuffs/bricks-gray.gif",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        Bytes whole = ReadFileBytes(TestDataPath(file));
        TLoaded full;
        ASSERT_TRUE(TryLoad(full, whole));
        // Every proper prefix, from 0 bytes up to size-1, is loaded on its own; TryLoad flags any
        // exception that is not a GIFException.
        for (size_t n = 0; n < whole.size(); ++n) {
            Bytes prefix(whole.begin(), whole.begin() + long(n));
            TLoaded l;
            TryLoad(l, prefix);  // either way, as long as it is a GIFException
            // A prefix may yield at most one frame more than the whole file.
            EXPECT_LE(l.Image.SubImages().Count(), full.Image.SubImages().Count() + 1) << n;
        }
    }
}

// --- round trip -------------------------------------------------------------------

namespace {

// Serialises an extension so two extensions can be compared by their written bytes.
Bytes SavedExtension(TGIFExtension& e) {
    TMemoryStream out;
    e.SaveToStream(out);
    return out.Bytes();
}

// Raw RGB triples, Count()*3 bytes.
Bytes MapBytes(const TGIFColorMap& map) { return Bytes(map.Triples(), map.Triples() + map.Count() * 3); }

// An empty frame written before a frame with an image merges with it when
// read again: such images cannot come back frame for frame.
bool RoundTrips(TGIFImage& image) {
    // An empty frame anywhere but last means the image cannot round-trip: [empty, image] gives
    // false, [image, empty] gives true. No frames at all also gives false.
    for (int i = 0; i + 1 < image.SubImages().Count(); ++i)
        if (image.SubImages().SubImage(i)->IsEmpty()) return false;
    return image.SubImages().Count() > 0;
}

void ExpectSameImage(TGIFImage& a, TGIFImage& b) {
    EXPECT_EQ(a.Width(), b.Width());
    EXPECT_EQ(a.Height(), b.Height());
    EXPECT_EQ(a.Header().BackgroundColorIndex, b.Header().BackgroundColorIndex);
    EXPECT_EQ(MapBytes(a.GlobalColorMap()), MapBytes(b.GlobalColorMap()));
    ASSERT_EQ(a.SubImages().Count(), b.SubImages().Count());
    for (int i = 0; i < a.SubImages().Count(); ++i) {
        SCOPED_TRACE(i);
        TGIFSubImage* fa = a.SubImages().SubImage(i);
        TGIFSubImage* fb = b.SubImages().SubImage(i);
        EXPECT_EQ(fa->Left(), fb->Left());
        EXPECT_EQ(fa->Top(), fb->Top());
        EXPECT_EQ(fa->Width(), fb->Width());
        EXPECT_EQ(fa->Height(), fb->Height());
        EXPECT_EQ(MapBytes(fa->LocalColorMap()), MapBytes(fb->LocalColorMap()));
        EXPECT_EQ(fa->HasTransparency(), fb->HasTransparency());
        EXPECT_EQ(fa->HadGraphicControl(), fb->HadGraphicControl());
        ASSERT_EQ(fa->PixelDataSize(), fb->PixelDataSize());
        // The ASSERT on equal sizes above guarantees fb's buffer is long enough for std::equal.
        EXPECT_TRUE(std::equal(fa->PixelData(), fa->PixelData() + fa->PixelDataSize(), fb->PixelData()));
        // Extensions are compared pairwise by position, first by class name and then by their
        // saved bytes.
        ASSERT_EQ(fa->ExtensionList().Count(), fb->ExtensionList().Count());
        for (int e = 0; e < fa->ExtensionList().Count(); ++e) {
            EXPECT_EQ(fa->ExtensionList().Extension(e)->ClassName(), fb->ExtensionList().Extension(e)->ClassName());
            EXPECT_EQ(SavedExtension(*fa->ExtensionList().Extension(e)),
                      SavedExtension(*fb->ExtensionList().Extension(e)));
        }
    }
}

}  // namespace

TEST(GIFTestData, RoundTripThroughSaveToStream) {
    QV_REQUIRE_TESTDATA();
    int roundTripped = 0;
    // Each literal is copied into a std::string for FilesUnder.
    for (const std::string set : {"gif/pygif-test-suite", "gif/image-gif/samples", "gif/pillow", "gif/wuffs",
                                  "gif/peterdn-gif-test-suite"}) {
        for (const fs::path& path : FilesUnder(set, ".gif")) {
            TLoaded first;
            // Files that fail to load or cannot round-trip are skipped silently and do not count.
            if (!TryLoad(first, ReadFileBytes(path.string())) || !RoundTrips(first.Image)) continue;
            SCOPED_TRACE(path.string());
            TMemoryStream out;
            first.Image.SaveToStream(out);
            TLoaded second;
            ASSERT_TRUE(TryLoad(second, out.Bytes()));
            // Reloading the saved bytes must produce no warnings, in addition to an equal image.
            EXPECT_TRUE(second.Warnings.empty());
            ExpectSameImage(first.Image, second.Image);
            ++roundTripped;
        }
    }
    // More than 100 files must complete the round trip.
    EXPECT_GT(roundTripped, 100);
}
