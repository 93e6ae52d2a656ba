// Every BMP of the shared test files (bmpsuite, image-rs, Pillow, Wuffs):
// the good ones decode to their reference pictures, the bad ones raise a
// clear error or load as their suite allows; none crashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "media/ImageReader.h"
#include "platform/Stream.h"
#include "tests/media/PngReference.h"
#include "tests/support/TestData.h"

using namespace qv;

namespace {

// The expected result for one test file; the test body checks each case.
enum class TOutcome {
    Match,   // loads and equals the reference picture (colour channels)
    // Used where the reference is missing or has another size, so only a successful load is
    // required.
    Loads,   // loads; no reference of the same geometry to compare with
    Fails,   // raises a qv::Exception
    Either,  // damaged: an error or a load are both acceptable
};

// One listed file. The File path must match the relative path found on disk, forward slashes
// included, or the file is treated as unlisted.
struct TSuiteCase {
    const char* File;       // under bmp/
    TOutcome Outcome;
    // Only read for Match; null for the other outcomes.
    const char* Reference;  // under bmp/, for Match
};

// Files not listed default to Either.
const TSuiteCase SuiteCases[] = {
    {"bmpsuite/g/pal1.bmp", TOutcome::Match, "bmpsuite/html/pal1.png"},
    {"bmpsuite/g/pal1wb.bmp", TOutcome::Match, "bmpsuite/html/pal1.png"},
    {"bmpsuite/g/pal1bg.bmp", TOutcome::Match, "bmpsuite/html/pal1bg.png"},
    {"bmpsuite/g/pal4.bmp", TOutcome::Match, "bmpsuite/html/pal4.png"},
    {"bmpsuite/g/pal4gs.bmp", TOutcome::Match, "bmpsuite/html/pal4gs.png"},
    {"bmpsuite/g/pal4rle.bmp", TOutcome::Match, "bmpsuite/html/pal4.png"},
    {"bmpsuite/g/pal8.bmp", TOutcome::Match, "bmpsuite/html/pal8.png"},
    {"bmpsuite/g/pal8-0.bmp", TOutcome::Match, "bmpsuite/html/pal8.png"},
    {"bmpsuite/g/pal8gs.bmp", TOutcome::Match, "bmpsuite/html/pal8gs.png"},
    {"bmpsuite/g/pal8rle.bmp", TOutcome::Match, "bmpsuite/html/pal8.png"},
    {"bmpsuite/g/pal8w124.bmp", TOutcome::Match, "bmpsuite/html/pal8w124.png"},
    {"bmpsuite/g/pal8w125.bmp", TOutcome::Match, "bmpsuite/html/pal8w125.png"},
    {"bmpsuite/g/pal8w126.bmp", TOutcome::Match, "bmpsuite/html/pal8w126.png"},
    {"bmpsuite/g/pal8topdown.bmp", TOutcome::Match, "bmpsuite/html/pal8.png"},
    {"bmpsuite/g/pal8nonsquare.bmp", TOutcome::Loads, nullptr},
    {"bmpsuite/g/pal8os2.bmp", TOutcome::Match, "bmpsuite/html/pal8.png"},
    {"bmpsuite/g/pal8v4.bmp", TOutcome::Match, "bmpsuite/html/pal8.png"},
    {"bmpsuite/g/pal8v5.bmp", TOutcome::Match, "bmpsuite/html/pal8.png"},
    {"bmpsuite/g/rgb16.bmp", TOutcome::Match, "bmpsuite/html/rgb16.png"},
    {"bmpsuite/g/rgb16bfdef.bmp", TOutcome::Match, "bmpsuite/html/rgb16.png"},
    {"bmpsuite/g/rgb16-565.bmp", TOutcome::Match, "bmpsuite/html/rgb16-565.png"},
    {"bmpsuite/g/rgb16-565pal.bmp", TOutcome::Match, "bmpsuite/html/rgb16-565.png"},
    {"bmpsuite/g/rgb24.bmp", TOutcome::Match, "bmpsuite/html/rgb24.png"},
    {"bmpsuite/g/rgb24pal.bmp", TOutcome::Match, "bmpsuite/html/rgb24.png"},
    {"bmpsuite/g/rgb32.bmp", TOutcome::Match, "bmpsuite/html/rgb24.png"},
    {"bmpsuite/g/rgb32bf.bmp", TOutcome::Match, "bmpsuite/html/rgb24.png"},
    {"bmpsuite/g/rgb32bfdef.bmp", TOutcome::Match, "bmpsuite/html/rgb24.png"},

    {"bmpsuite/q/pal1p1.bmp", TOutcome::Match, "bmpsuite/html/pal1p1.png"},
    {"bmpsuite/q/pal2.bmp", TOutcome::Fails, nullptr},
    {"bmpsuite/q/pal2color.bmp", TOutcome::Fails, nullptr},
    // Skipped run-length pixels stay index 0: the "-0" rendering.
    {"bmpsuite/q/pal4rletrns.bmp", TOutcome::Match, "bmpsuite/html/pal4rletrns-0.png"},
    {"bmpsuite/q/pal4rlecut.bmp", TOutcome::Match, "bmpsuite/html/pal4rlecut-0.png"},
    {"bmpsuite/q/pal8rletrns.bmp", TOutcome::Match, "bmpsuite/html/pal8rletrns-0.png"},
    {"bmpsuite/q/pal8rlecut.bmp", TOutcome::Match, "bmpsuite/html/pal8rlecut-0.png"},
    {"bmpsuite/q/pal8offs.bmp", TOutcome::Match, "bmpsuite/html/pal8.png"},
    {"bmpsuite/q/pal8oversizepal.bmp", TOutcome::Match, "bmpsuite/html/pal8.png"},
    {"bmpsuite/q/pal8os2-sz.bmp", TOutcome::Match, "bmpsuite/html/pal8.png"},
    {"bmpsuite/q/pal8os2-hs.bmp", TOutcome::Match, "bmpsuite/html/pal8.png"},
    {"bmpsuite/q/pal8os2sp.bmp", TOutcome::Match, "bmpsuite/html/pal8.png"},
    {"bmpsuite/q/pal8os2v2.bmp", TOutcome::Fails, nullptr},
    {"bmpsuite/q/pal8os2v2-16.bmp", TOutcome::Fails, nullptr},
    {"bmpsuite/q/pal8os2v2-sz.bmp", TOutcome::Fails, nullptr},
    {"bmpsuite/q/pal8os2v2-40sz.bmp", TOutcome::Match, "bmpsuite/html/pal8.png"},
    {"bmpsuite/q/rgb24rle24.bmp", TOutcome::Fails, nullptr},
    {"bmpsuite/q/pal1huffmsb.bmp", TOutcome::Fails, nullptr},
    {"bmpsuite/q/rgb16faketrns.bmp", TOutcome::Match, "bmpsuite/html/rgb16.png"},
    {"bmpsuite/q/rgb16-231.bmp", TOutcome::Match, "bmpsuite/html/rgb16-231.png"},
    {"bmpsuite/q/rgb16-3103.bmp", TOutcome::Match, "bmpsuite/html/rgb16-3103.png"},
    {"bmpsuite/q/rgba16-4444.bmp", TOutcome::Match, "bmpsuite/html/rgba16-4444.png"},
    {"bmpsuite/q/rgba16-5551.bmp", TOutcome::Match, "bmpsuite/html/rgba16-5551.png"},
    {"bmpsuite/q/rgba16-1924.bmp", TOutcome::Match, "bmpsuite/html/rgba16-1924.png"},
    {"bmpsuite/q/rgb24largepal.bmp", TOutcome::Match, "bmpsuite/html/rgb24.png"},
    {"bmpsuite/q/rgb24prof.bmp", TOutcome::Match, "bmpsuite/html/rgb24.png"},
    {"bmpsuite/q/rgb24prof2.bmp", TOutcome::Loads, nullptr},  // needs its colour profile
    {"bmpsuite/q/rgb24lprof.bmp", TOutcome::Match, "bmpsuite/html/rgb24.png"},
    {"bmpsuite/q/rgb24jpeg.bmp", TOutcome::Fails, nullptr},
    {"bmpsuite/q/rgb24png.bmp", TOutcome::Fails, nullptr},
    {"bmpsuite/q/rgb32h52.bmp", TOutcome::Fails, nullptr},
    {"bmpsuite/q/rgb32-xbgr.bmp", TOutcome::Match, "bmpsuite/html/rgb24.png"},
    {"bmpsuite/q/rgb32fakealpha.bmp", TOutcome::Match, "bmpsuite/html/rgb24.png"},
    {"bmpsuite/q/rgb32-111110.bmp", TOutcome::Match, "bmpsuite/html/rgb24.png"},
    {"bmpsuite/q/rgb32-7187.bmp", TOutcome::Match, "bmpsuite/html/rgb32-7187.png"},
    {"bmpsuite/q/rgba32-1.bmp", TOutcome::Match, "bmpsuite/html/rgba32.png"},
    {"bmpsuite/q/rgba32-2.bmp", TOutcome::Match, "bmpsuite/html/rgba32.png"},
    {"bmpsuite/q/rgba32-1010102.bmp", TOutcome::Match, "bmpsuite/html/rgba32-1010102.png"},
    {"bmpsuite/q/rgba32-81284.bmp", TOutcome::Match, "bmpsuite/html/rgba32-81284.png"},
    {"bmpsuite/q/rgba32-61754.bmp", TOutcome::Match, "bmpsuite/html/rgba32-61754.png"},
    {"bmpsuite/q/rgba32abf.bmp", TOutcome::Fails, nullptr},
    {"bmpsuite/q/rgba32h56.bmp", TOutcome::Fails, nullptr},
    {"bmpsuite/q/rgba64.bmp", TOutcome::Fails, nullptr},
    {"bmpsuite/x/ba-bm.bmp", TOutcome::Fails, nullptr},

    {"bmpsuite/b/badbitcount.bmp", TOutcome::Fails, nullptr},
    {"bmpsuite/b/badheadersize.bmp", TOutcome::Fails, nullptr},
    {"bmpsuite/b/badwidth.bmp", TOutcome::Fails, nullptr},
    {"bmpsuite/b/reallybig.bmp", TOutcome::Fails, nullptr},
    {"bmpsuite/b/rgb16-880.bmp", TOutcome::Fails, nullptr},
    {"bmpsuite/b/rletopdown.bmp", TOutcome::Fails, nullptr},
    // Fields the reader does not use: planes, densities, image size, file size.
    {"bmpsuite/b/badplanes.bmp", TOutcome::Loads, nullptr},
    {"bmpsuite/b/baddens1.bmp", TOutcome::Loads, nullptr},
    {"bmpsuite/b/baddens2.bmp", TOutcome::Loads, nullptr},
    {"bmpsuite/b/badbitssize.bmp", TOutcome::Loads, nullptr},
    {"bmpsuite/b/badfilesize.bmp", TOutcome::Loads, nullptr},
    {"bmpsuite/b/badpalettesize.bmp", TOutcome::Loads, nullptr},
    {"bmpsuite/b/pal8badindex.bmp", TOutcome::Loads, nullptr},
    {"bmpsuite/b/shortfile.bmp", TOutcome::Loads, nullptr},  // fills the rows it has

    {"image-rs/images/Core_1_Bit.bmp", TOutcome::Match, "image-rs/reference/Core_1_Bit.bmp.png"},
    {"image-rs/images/Core_4_Bit.bmp", TOutcome::Match, "image-rs/reference/Core_4_Bit.bmp.png"},
    {"image-rs/images/Core_8_Bit.bmp", TOutcome::Match, "image-rs/reference/Core_8_Bit.bmp.png"},
    {"image-rs/images/Info_1_Bit.bmp", TOutcome::Match, "image-rs/reference/Info_1_Bit.bmp.png"},
    {"image-rs/images/Info_1_Bit_Top_Down.bmp", TOutcome::Match, "image-rs/reference/Info_1_Bit_Top_Down.bmp.png"},
    {"image-rs/images/Info_4_Bit.bmp", TOutcome::Match, "image-rs/reference/Info_4_Bit.bmp.png"},
    {"image-rs/images/Info_4_Bit_Top_Down.bmp", TOutcome::Match, "image-rs/reference/Info_4_Bit_Top_Down.bmp.png"},
    {"image-rs/images/Info_8_Bit.bmp", TOutcome::Match, "image-rs/reference/Info_8_Bit.bmp.png"},
    {"image-rs/images/Info_8_Bit_Top_Down.bmp", TOutcome::Match, "image-rs/reference/Info_8_Bit_Top_Down.bmp.png"},
    {"image-rs/images/Info_A8_R8_G8_B8.bmp", TOutcome::Match, "image-rs/reference/Info_A8_R8_G8_B8.bmp.png"},
    {"image-rs/images/Info_A8_R8_G8_B8_Top_Down.bmp", TOutcome::Match,
     "image-rs/reference/Info_A8_R8_G8_B8_Top_Down.bmp.png"},
    {"image-rs/images/Info_R8_G8_B8.bmp", TOutcome::Match, "image-rs/reference/Info_R8_G8_B8.bmp.png"},
    {"image-rs/images/Info_R8_G8_B8_Top_Down.bmp", TOutcome::Match, "image-rs/reference/Info_R8_G8_B8_Top_Down.bmp.png"},
    {"image-rs/images/Info_X1_R5_G5_B5.bmp", TOutcome::Match, "image-rs/reference/Info_X1_R5_G5_B5.bmp.png"},
    {"image-rs/images/Info_X1_R5_G5_B5_Top_Down.bmp", TOutcome::Match,
     "image-rs/reference/Info_X1_R5_G5_B5_Top_Down.bmp.png"},
    {"image-rs/images/V4_A8_R8_G8_B8.bmp", TOutcome::Match, "image-rs/reference/V4_A8_R8_G8_B8.bmp.png"},
    {"image-rs/images/V4_R5_G6_B5.bmp", TOutcome::Match, "image-rs/reference/V4_R5_G6_B5.bmp.png"},
    {"image-rs/images/V5_A1_R5_G5_B5.bmp", TOutcome::Match, "image-rs/reference/V5_A1_R5_G5_B5.bmp.png"},
    {"image-rs/images/V5_A8_R8_G8_B8_Rgb.bmp", TOutcome::Match, "image-rs/reference/V5_A8_R8_G8_B8_Rgb.bmp.png"},
    // 56-byte (V3) headers are not accepted.
    {"image-rs/images/V3_A1_R5_G5_B5.bmp", TOutcome::Fails, nullptr},
    {"image-rs/images/V3_R5_G6_B5.bmp", TOutcome::Fails, nullptr},
    {"image-rs/images/V3_X8_R8_G8_B8_Top_Down.bmp", TOutcome::Fails, nullptr},

    {"pillow/hopper.bmp", TOutcome::Loads, nullptr},
    {"pillow/hopper_rle8.bmp", TOutcome::Loads, nullptr},
    {"pillow/hopper_rle8_row_overflow.bmp", TOutcome::Loads, nullptr},
    {"pillow/hopper_rle8_grayscale.bmp", TOutcome::Match, "pillow/bw_gradient.png"},
    {"pillow/l2rgb_read.bmp", TOutcome::Fails, nullptr},
    {"pillow/rgb32bf-abgr.bmp", TOutcome::Loads, nullptr},
    {"pillow/rgb32bf-rgba.bmp", TOutcome::Loads, nullptr},

    {"wuffs/bricks-color.bmp", TOutcome::Match, "wuffs/bricks-color.png"},
    {"wuffs/bricks-dither.bmp", TOutcome::Match, "wuffs/bricks-dither.png"},
    {"wuffs/bricks-gray.bmp", TOutcome::Match, "wuffs/bricks-gray.png"},
    {"wuffs/bricks-nodither.bmp", TOutcome::Match, "wuffs/bricks-nodither.png"},
    {"wuffs/hat.bmp", TOutcome::Match, "wuffs/hat.png"},
    {"wuffs/hippopotamus.bmp", TOutcome::Match, "wuffs/hippopotamus.regular.png"},
    {"wuffs/pjw-thumbnail.bmp", TOutcome::Match, "wuffs/pjw-thumbnail.png"},
};

// One colour channel: a value and its width in bits.
struct TSample {
    // The channel's value, right-aligned in Bits bits.
    uint32_t Value;
    // Its width in bits. SameChannel uses it to line up samples of different depths.
    uint32_t Bits;
};

// Red, green and blue of picture pixel (x, y), y counted from the top.
void PixelAt(const TBMPReader& reader, int x, int y, TSample out[3]) {
    // DisplayRow takes y from the top, so bottom-up and top-down files are read the same way.
    const uint8_t* row = reader.DisplayRow(y);
    switch (reader.BitCount()) {
    case 1:
    case 4:
    case 8: {
        const int bits = reader.BitCount();
        const int bit = x * bits;
        // Indices are packed from the high bit down. With 4 bits and x = 3, bit = 12, so the index
        // is byte 1 shifted by 8 - 4 - 4 = 0, which is its low nibble. With 1 bit and x = 2 the
        // shift is 5.
        const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        const TRGBQuad& q = reader.Palette()[index];
        out[0] = {q.rgbRed, 8};
        out[1] = {q.rgbGreen, 8};
        out[2] = {q.rgbBlue, 8};
        return;
    }
    // 24-bit pixels are stored as blue, green, red.
    case 24:
        out[0] = {row[x * 3 + 2], 8};
        out[1] = {row[x * 3 + 1], 8};
        out[2] = {row[x * 3], 8};
        return;
    // For 16- and 32-bit pixels the bytes are joined little-endian. The channels are then taken
    // upward from bit 0 as blue, green and red, with widths from the reader. For 5-6-5, 0xF800
    // gives red (0xF800 >> 11) & 31 = 31.
    default: {
        const int step = reader.BitCount() / 8;
        uint32_t v = 0;
        for (int k = 0; k < step; ++k) v |= uint32_t(row[x * step + k]) << (8 * k);
        const uint32_t bw = reader.BlueBits(), gw = reader.GreenBits(), rw = reader.RedBits();
        out[2] = {v & ((1u << bw) - 1), bw};
        out[1] = {(v >> bw) & ((1u << gw) - 1), gw};
        out[0] = {(v >> (bw + gw)) & ((1u << rw) - 1), rw};
    }
    }
}

// Channels agree on their common top bits; exact for two 8-bit samples,
// within one step where either side was scaled.
bool SameChannel(TSample ours, uint32_t ref, uint32_t refBits) {
    // Both samples are cut down to the smaller width. For a 5-bit 31 against a 16-bit 65535, m = 5
    // and 65535 >> 11 = 31, so they match.
    const uint32_t m = std::min(ours.Bits, refBits);
    const int64_t a = ours.Value >> (ours.Bits - m);
    const int64_t b = ref >> (refBits - m);
    // Equal widths need exact equality. Different widths allow one step, because scaling to the
    // other depth may round either way.
    const int64_t tolerance = ours.Bits == refBits ? 0 : 1;
    return std::llabs(a - b) <= tolerance;
}

void ExpectMatches(const TBMPReader& reader, const std::string& referenceFile) {
    // Reference pictures live under bmp/, like the BMP files.
    const test::TPngPicture ref = test::LoadPng(test::TestDataPath("bmp/" + referenceFile));
    // ASSERT returns only from this helper, so a size mismatch skips the pixel comparison but the
    // caller carries on.
    ASSERT_EQ(reader.Width(), ref.Width);
    ASSERT_EQ(reader.Height(), ref.Height);
    int mismatches = 0;
    int compared = 0;
    // The loops stop after five mismatching pixels so a broken file does not flood the log.
    for (int y = 0; y < ref.Height && mismatches < 5; ++y)
        for (int x = 0; x < ref.Width && mismatches < 5; ++x) {
            // RGBA holds four 16-bit values per pixel in row-major order, so pixel (x, y) starts
            // at (y × Width + x) × 4.
            const uint16_t* r = &ref.RGBA[(size_t(y) * ref.Width + x) * 4];
            // Translucent reference pixels show a rendering, not the stored colour.
            if (r[3] != (ref.Depth == 16 ? 65535 : 255)) continue;
            ++compared;
            TSample ours[3];
            PixelAt(reader, x, y, ours);
            for (int c = 0; c < 3; ++c)
                if (!SameChannel(ours[c], r[c], ref.Depth)) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": ours "
                                  << ours[c].Value << "/" << ours[c].Bits << " bits, reference " << r[c];
                    ++mismatches;
                    // After the first bad channel the pixel is counted once and the loop goes on
                    // to the next pixel.
                    break;
                }
        }
    // This fails when every reference pixel was translucent and nothing was compared.
    EXPECT_GT(compared, 0);
}

// Reads a whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep the first iterator from being parsed as a function declaration.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(BMPSuite, EveryFileLoadsOrFailsAsItsSuiteSays) {
    QV_REQUIRE_TESTDATA();
    // Maps each listed path to its case, so any file found on disk can be looked up.
    std::map<std::string, const TSuiteCase*> cases;
    for (const TSuiteCase& c : SuiteCases) cases[c.File] = &c;

    const std::filesystem::path root = test::TestDataPath("bmp");
    std::vector<std::string> files;
    // Paths are made relative to the bmp root and written with forward slashes, so they compare
    // equal to the SuiteCases keys on every platform.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".bmp")
            files.push_back(std::filesystem::relative(entry.path(), root).generic_string());
    // Sorting makes the order of traces and failures the same from run to run.
    std::sort(files.begin(), files.end());
    // This guards against a missing or half-copied data tree passing with almost nothing checked.
    ASSERT_GT(files.size(), 100u);

    size_t listedSeen = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const auto it = cases.find(file);
        // Files that are not listed are only required not to crash.
        const TOutcome outcome = it == cases.end() ? TOutcome::Either : it->second->Outcome;
        // Counts the listed files actually found, for the check at the end.
        listedSeen += it != cases.end();
        TBMPReader reader;
        bool loaded = false;
        std::string error;
        try {
            // Loading goes through the file path, as a user's file would.
            reader.LoadFromFile((root / file).string());
            loaded = true;
        } catch (const Exception& e) {
            error = e.Message();
        }  // anything else escapes and fails the test
        // ASSERT under Match ends the whole test on the first file that fails to load, so later
        // files go unchecked.
        switch (outcome) {
        case TOutcome::Match:
            ASSERT_TRUE(loaded) << error;
            ExpectMatches(reader, it->second->Reference);
            break;
        case TOutcome::Loads:
            EXPECT_TRUE(loaded) << error;
            break;
        case TOutcome::Fails:
            // A rejection must come with a message as well as a failed load.
            EXPECT_FALSE(loaded);
            EXPECT_FALSE(error.empty());
            break;
        case TOutcome::Either:
            break;
        }
        // This check applies to every loaded file, whatever its outcome, the unlisted ones
        // included.
        if (loaded) {
            // Whatever loaded is fully addressable and survives the colour count.
            for (int32_t r = 0; r < reader.Height(); ++r) ASSERT_NE(reader.DisplayRow(r), nullptr);
            // Only whether the call returns is tested; its result is not used.
            reader.CountUsedColors();
        }
    }
    // Every listed entry must have matched a file on disk, so a misspelt or removed path is
    // caught. Duplicate entries would also make the counts differ.
    EXPECT_EQ(listedSeen, std::size(SuiteCases));
}

// Every prefix of a good file either raises a clear error (when it cuts into
// the headers) or loads the rows it holds in full, the others staying zero.
TEST(BMPSuite, EveryPrefixOfAGoodFileFailsCleanlyOrLoadsItsWholeRows) {
    // Cuts each of the chosen files at every length and compares the result with a full load.
    QV_REQUIRE_TESTDATA();
    // These files cover 8-, 4- and 1-bit palettes, RLE4, a core header, 16-bit 5-6-5, a V5 header
    // and top-down order.
    const char* files[] = {"bmpsuite/g/pal8.bmp",      "bmpsuite/g/pal4rle.bmp", "bmpsuite/g/pal8os2.bmp",
                           "bmpsuite/g/rgb16-565.bmp", "bmpsuite/g/pal8v5.bmp",  "bmpsuite/g/pal1.bmp",
                           "bmpsuite/g/pal8topdown.bmp"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = ReadAll(test::TestDataPath(std::string("bmp/") + name));
        ASSERT_FALSE(bytes.empty());
        TBMPReader full;
        TBytesStream whole(bytes.data(), int64_t(bytes.size()));
        // The full load is the baseline for geometry and row contents.
        full.LoadFromStream(whole);
        // bfOffBits sits at bytes 10 and 11 of the file header, read little-endian; only its low
        // 16 bits are taken.
        const uint32_t offset = uint32_t(bytes[10]) | (uint32_t(bytes[11]) << 8);
        // Byte 14 is the low byte of the information header size, and byte 30 the low byte of
        // biCompression. Core headers are below 40 bytes and have no compression field, so they
        // are never treated as RLE.
        const bool rle = bytes[14] >= 40 && (bytes[30] == BI_RLE8 || bytes[30] == BI_RLE4);
        TBMPReader reader;  // reused: a shorter file must not show the previous file's rows
        size_t failures = 0;
        // Only proper prefixes are tried, from the empty file up to one byte short of the whole.
        for (size_t length = 0; length < bytes.size(); ++length) {
            TBytesStream part(bytes.data(), int64_t(length));
            try {
                reader.LoadFromStream(part);
            } catch (const Exception&) {
                ++failures;
                continue;
            }
            // A cut file that still loads keeps the full file's geometry, whatever bytes it is
            // missing.
            ASSERT_EQ(reader.RowBytes(), full.RowBytes());
            ASSERT_EQ(reader.RowCount(), full.RowCount());
            // Compressed rows do not match fixed byte ranges, so only the geometry is checked for
            // them.
            if (rle) continue;
            // Whole rows present after the offset. With offset 100, 8-byte rows and length 125,
            // (125 - 100) / 8 = 3 rows, and row 3 is partial.
            const size_t haveRows = length <= offset ? 0 : (length - offset) / size_t(full.RowBytes());
            for (int32_t i = 0; i < full.RowCount(); ++i) {
                // Row i is compared with the full load's row at the same index.
                const bool whole = size_t(i) < haveRows;
                const uint8_t* got = reader.Row(i);
                if (whole) {
                    ASSERT_TRUE(std::equal(got, got + full.RowBytes(), full.Row(i))) << "length " << length;
                } else if (size_t(i) > haveRows) {
                    ASSERT_TRUE(std::all_of(got, got + full.RowBytes(), [](uint8_t b) { return b == 0; }))
                        << "length " << length << " row " << i;
                }
            }
        }
        // Cuts inside the headers must fail, so a file whose every prefix loads points to headers
        // that are not being validated.
        EXPECT_GT(failures, 0u);  // at least every cut inside the headers
    }
}
