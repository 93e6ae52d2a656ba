// The GIF object model and block-level reading: colour maps, header, frame
// list, warnings, errors and the image's own operations.
#include <gtest/gtest.h>

#include <functional>

#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "tests/gif/GIFTestSupport.h"

using namespace qv;
using namespace qv::test;

namespace {

// Runs f and returns the message of any GIFException it throws, or an empty string when f returns
// normally; other exception types are not caught and reach the test framework.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const GIFException& e) {
        return e.Message();
    }
    return "";
}

// Appends the parts in the order given, so each case below reads as a file layout: header, then
// blocks, then trailer.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) Append(b, p);
    return b;
}

// kTrailer is the byte that ends a GIF block list; kComment is a comment extension (introducer
// 0x21, label 0xFE), one 2-byte sub-block holding "hi", then the zero-length block that closes it.
const Bytes kTrailer{0x3B};
const Bytes kComment{0x21, 0xFE, 2, 'h', 'i', 0};

}  // namespace

// --- colour maps -------------------------------------------------------------

TEST(GIFColorMap, EntriesAndMisuse) {
    TGIFImage image;
    std::vector<std::string> warnings;
    // Warnings are collected rather than ignored so the test can check that reading an empty map
    // warns as well as throws.
    image.OnWarn = [&](TPersistent*, TGIFSeverity, const std::string& m) { warnings.push_back(m); };
    TGIFColorMap& map = image.GlobalColorMap();

    // Entry on an empty map does both: it sends the invalid-index warning checked on the next line
    // and then throws the empty-table error.
    EXPECT_EQ(ErrorOf([&] { map.Entry(0); }), "颜色位表是空的");
    EXPECT_EQ(warnings, std::vector<std::string>{"颜色索引无效"});
    EXPECT_EQ(ErrorOf([&] { map.SetEntry(0, clWhite); }), "颜色索引无效");
    EXPECT_EQ(ErrorOf([&] { map.DeleteEntry(0); }), "颜色索引无效");

    // AddColor answers the index it assigned, so 256 additions return 0 to 255; 256 is the most a
    // GIF colour table holds, and one more throws.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(map.AddColor(RGBColor(uint8_t(i), 1, 2)), i);
    EXPECT_EQ(map.Count(), 256);
    EXPECT_EQ(map.Capacity(), 256);
    EXPECT_EQ(ErrorOf([&] { map.AddColor(clBlack); }), "Color table overflow");

    warnings.clear();
    // Once the map has entries, an out-of-range read only warns and falls back to entry 0 instead
    // of throwing.
    EXPECT_EQ(map.Entry(300), RGBColor(0, 1, 2));  // warns, answers entry 0
    EXPECT_EQ(warnings, std::vector<std::string>{"颜色索引无效"});
    EXPECT_EQ(map.Entry(7), RGBColor(7, 1, 2));

    // The TColor value keeps red in its low byte (0xAA); entry 3's triple starts at byte 3 * 3 =
    // 9, so byte 9 holds red 0xAA and byte 11 holds blue 0xCC.
    map.SetEntry(3, 0x00CCBBAA);
    EXPECT_EQ(map.Triples()[9], 0xAA);  // red first in the file order
    EXPECT_EQ(map.Triples()[11], 0xCC);
    // Deleting shifts the later entries down one place, so index 0 now holds the old entry 1,
    // RGBColor(1, 1, 2).
    map.DeleteEntry(0);
    EXPECT_EQ(map.Count(), 255);
    EXPECT_EQ(map.Entry(0), RGBColor(1, 1, 2));
}

TEST(GIFColorMap, FindColorDirectionFollowsSortFlag) {
    TGIFImage image;
    TGIFColorMap& map = image.GlobalColorMap();
    map.AddColor(clWhite);
    map.AddColor(clBlack);
    map.AddColor(clWhite);
    // With white at indexes 0 and 2, an unsorted map is searched from the end and a sorted one
    // from the start.
    EXPECT_EQ(map.FindColor(clWhite), 2);  // unsorted: last match
    map.SetSortFlag(true);
    EXPECT_EQ(map.FindColor(clWhite), 0);  // sorted: first match
    EXPECT_EQ(map.FindColor(0x123456), -1);
    // AddUniqueColor returns the index of an existing match without adding anything, so the sort
    // flag survives; a new colour is appended at index 3 and clears it.
    EXPECT_EQ(map.AddUniqueColor(clBlack), 1);  // found: nothing added
    EXPECT_TRUE(map.SortFlag());
    EXPECT_EQ(map.AddUniqueColor(0x123456), 3);
    EXPECT_FALSE(map.SortFlag());  // adding clears the flag
}

TEST(GIFColorMap, CapacityAndIndexBits) {
    struct Case {
        int n;
        int capacity;
        int bits;
    } cases[] = {{0, 0, 0}, {1, 16, 1}, {2, 16, 1}, {3, 16, 2}, {16, 16, 4}, {17, 32, 5},
                 {33, 64, 6}, {129, 160, 8}, {256, 256, 8}};
    // IndexBits is the smallest b with 2^b >= n, at least 1 for any nonempty map and 0 for an
    // empty one (17 colours need 5 bits). Capacity is 16 for 1 to 16 colours but is not always a
    // power of two: 129 colours give 160.
    for (const Case& c : cases) {
        TGIFImage image;
        TGIFColorMap& map = image.GlobalColorMap();
        for (int i = 0; i < c.n; ++i) map.AddColor(TColor(i));
        EXPECT_EQ(map.Capacity(), c.capacity) << c.n;
        EXPECT_EQ(map.IndexBits(), c.bits) << c.n;
    }
}

TEST(GIFColorMap, StreamPadsToPowerOfTwoAndShortReadFails) {
    TGIFImage image;
    TGIFColorMap& map = image.GlobalColorMap();
    for (int i = 0; i < 3; ++i) map.AddColor(RGBColor(uint8_t(i + 1), 0, 0));
    TMemoryStream out;
    // Three colours give IndexBits 2, and saving writes 2^2 = 4 triples, so the fourth triple is
    // written as zeros.
    map.SaveToStream(out);
    EXPECT_EQ(out.Bytes(), (Bytes{1, 0, 0, 2, 0, 0, 3, 0, 0, 0, 0, 0}));

    out.SetPosition(0);
    TGIFImage other;
    // The caller passes the entry count: 4 triples use all 12 saved bytes, while 8 triples need 24
    // bytes and run out.
    other.GlobalColorMap().LoadFromStream(out, 4);
    EXPECT_EQ(other.GlobalColorMap().Count(), 4);
    EXPECT_EQ(other.GlobalColorMap().Entry(2), RGBColor(3, 0, 0));
    out.SetPosition(0);
    EXPECT_EQ(ErrorOf([&] { other.GlobalColorMap().LoadFromStream(out, 8); }), "Premature end of data");
}

// --- reading the file structure ------------------------------------------------

struct StructureCase {
    // frames is the expected SubImages count; warnings are the expected messages, in the order
    // they are sent.
    const char* name;
    Bytes bytes;
    int frames;
    std::vector<std::string> warnings;
};

TEST(GIFStructure, AcceptedFilesAndTheirWarnings) {
    const Bytes frame = SimpleFrame(0, 0, 2, 2);
    const Bytes junk{'x', 'y', 'z', 'w'};
    // Leading junk, a lower-case signature, an unknown version and a missing trailer all load
    // silently. The stray byte 0x99 ends the block list with two warnings, and the frame after it
    // is not read. A comment before the trailer adds a second frame.
    const StructureCase cases[] = {
        {"lower-case signature", Concat({Header(2, 2, 2, "gif89a"), frame, kTrailer}), 1, {}},
        {"4 bytes before the signature", Concat({junk, Header(2, 2), frame, kTrailer}), 1, {}},
        {"unknown version", Concat({Header(2, 2, 2, "GIF12x"), frame, kTrailer}), 1, {}},
        {"no trailer", Concat({Header(2, 2), frame}), 1, {}},
        {"zero bytes between blocks",
         Concat({Header(2, 2), Bytes{0, 0}, frame, Bytes{0, 0, 0}, frame, Bytes{0}, kTrailer}), 2, {}},
        {"stray introducer ends the list",
         Concat({Header(2, 2), frame, Bytes{0x99}, frame, kTrailer}), 1,
         {"未知 GIF 块类型", "Invalid Image trailer"}},
        {"comment before the trailer", Concat({Header(2, 2), frame, kComment, kTrailer}), 2, {}},
        {"screen only", Concat({Header(2, 2), kTrailer}), 0, {}},
    };
    for (const StructureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLoaded l;
        // Each case must load without throwing, and the expected width and height of 2 come from
        // the header's logical screen.
        ASSERT_NO_THROW(l.Load(c.bytes));
        EXPECT_EQ(l.Image.SubImages().Count(), c.frames);
        EXPECT_EQ(l.Messages(), c.warnings);
        EXPECT_EQ(l.Image.Width(), 2);
        EXPECT_EQ(l.Image.Height(), 2);
    }
}

TEST(GIFStructure, CommentAfterLastImageIsAnEmptyFrame) {
    TLoaded l;
    // The comment has no image after it, so it becomes a frame of its own that holds only this
    // extension and no pixels.
    l.Load(Concat({Header(2, 2), SimpleFrame(0, 0, 2, 2), kComment, kTrailer}));
    ASSERT_EQ(l.Image.SubImages().Count(), 2);
    TGIFSubImage* last = l.Image.SubImages().SubImage(1);
    EXPECT_TRUE(last->IsEmpty());
    ASSERT_EQ(last->ExtensionList().Count(), 1);
    auto* comment = dynamic_cast<TGIFCommentExtension*>(last->ExtensionList().Extension(0));
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->Lines, std::vector<std::string>{"hi"});
    EXPECT_FALSE(l.Image.SubImages().SubImage(0)->IsEmpty());
}

TEST(GIFStructure, ZeroWidthDescriptorTakesScreenSize) {
    std::vector<uint32_t> values(12, 3);
    // The descriptor is placed at (1, 1) with width 0 and height 5; the frame takes the 4 x 3
    // screen instead, so the image data carries 4 * 3 = 12 pixel values.
    Bytes b = Concat({Header(4, 3), Descriptor(1, 1, 0, 5), ImageData(2, values), kTrailer});
    TLoaded l;
    l.Load(b);
    ASSERT_EQ(l.Image.SubImages().Count(), 1);
    TGIFSubImage* f = l.Image.SubImages().SubImage(0);
    EXPECT_EQ(f->Width(), 4);
    EXPECT_EQ(f->Height(), 3);
    EXPECT_EQ(f->PixelDataSize(), 12u);
    EXPECT_EQ(f->PixelAt(3, 2), 3);
    ASSERT_EQ(l.Warnings.size(), 1u);
    EXPECT_EQ(l.Warnings[0].Message, "Image exceeds Logical Screen size");
    // The warning names the frame as its sender, not the image.
    EXPECT_EQ(l.Warnings[0].Sender, f);
}

TEST(GIFStructure, ErrorsKeepFramesReadAndRewindTheStream) {
    const Bytes frame = SimpleFrame(0, 0, 2, 2);
    Bytes truncatedMap = Header(2, 2, 3);
    // Dropping the last 4 bytes leaves the global colour table that this header declares
    // incomplete.
    truncatedMap.resize(truncatedMap.size() - 4);
    // 0x2C introduces an image descriptor; only 3 of its bytes follow, after one complete frame.
    Bytes truncatedDescriptor = Concat({Header(2, 2), frame, Bytes{0x2C, 0, 0, 0}});
    struct Case {
        const char* name;
        Bytes bytes;
        std::string error;
        int frames;
    } cases[] = {
        {"no signature", Concat({Bytes{'P', 'N', 'G', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0}}), "GIF 签名无效", 0},
        {"short signature", Bytes{'G', 'I', 'F'}, "Premature end of data", 0},
        {"short screen descriptor", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0}, "Premature end of data", 0},
        {"short global table", truncatedMap, "Premature end of data", 0},
        {"short image descriptor", truncatedDescriptor, "Premature end of data", 1},
        {"screen above the pixel cap", Concat({Header(65535, 65535), kTrailer}),
         "logical screen (65535 x 65535 pixels) is over the limit of 268435456 pixels", 0},
        {"frame above the pixel cap",
         Concat({Header(100, 100), Descriptor(0, 0, 20000, 20000), Bytes{2, 0}, kTrailer}),
         "frame 1 (20000 x 20000 pixels) is over the limit of 268435456 pixels", 0},
        {"unknown extension label", Concat({Header(2, 2), frame, Bytes{0x21, 0xFA, 0}, kTrailer}),
         "Unknown extension type", 1},
    };
    // The limit checks: 65535 * 65535 and 20000 * 20000 = 400000000 both exceed 268435456, so the
    // oversized frame is refused before it joins the list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGIFImage image;
        TBytesStream s(c.bytes.data(), int64_t(c.bytes.size()));
        EXPECT_EQ(ErrorOf([&] { image.LoadFromStream(s); }), c.error);
        // Every failed load puts the stream back at 0 but keeps the frames read before the error,
        // as the frames column records.
        EXPECT_EQ(s.Position(), 0);
        EXPECT_EQ(image.SubImages().Count(), c.frames);
    }
}

TEST(GIFStructure, PixelLimitRefusesScreenAndFramesBeforeTheirPixels) {
    struct Case {
        const char* name;
        int64_t limit;
        Bytes bytes;
        std::string error;  // empty: loads
    } cases[] = {
        {"screen at the limit", 100, Concat({Header(10, 10), SimpleFrame(0, 0, 2, 2), kTrailer}), ""},
        {"screen over the limit", 99, Concat({Header(10, 10), SimpleFrame(0, 0, 2, 2), kTrailer}),
         "logical screen (10 x 10 pixels) is over the limit of 99 pixels"},
        {"second frame over the limit", 100,
         Concat({Header(10, 10), SimpleFrame(0, 0, 2, 2), Descriptor(0, 0, 11, 10), Bytes{2, 0}, kTrailer}),
         "frame 2 (11 x 10 pixels) is over the limit of 100 pixels"},
        // 30 bytes declaring 11390 x 12595 with one 1 x 1 frame.
        {"tiny file, huge screen", 1000000,
         Concat({Header(11390, 12595), SimpleFrame(0, 0, 1, 1), kTrailer}),
         "logical screen (11390 x 12595 pixels) is over the limit of 1000000 pixels"},
        {"tiny file, huge screen, limit raised", 11390 * 12595,
         Concat({Header(11390, 12595), SimpleFrame(0, 0, 1, 1), kTrailer}), ""},
        // A frame without area takes the screen's size.
        {"frame without area takes the screen", 100,
         Concat({Header(10, 10), Descriptor(0, 0, 0, 0), Bytes{2, 0}, kTrailer}), ""},
    };
    // The limit is inclusive: a 10 x 10 screen loads at 100 and fails at 99; the 11 x 10 second
    // frame has 110 pixels; 11390 * 12595 = 143457050 fails at 1000000 and loads once the limit is
    // raised to exactly that product.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGIFImage image;
        image.OnWarn = [](TPersistent*, TGIFSeverity, const std::string&) {};
        image.SetMaxPixels(c.limit);
        EXPECT_EQ(image.MaxPixels(), c.limit);
        TBytesStream s(c.bytes.data(), int64_t(c.bytes.size()));
        EXPECT_EQ(ErrorOf([&] { image.LoadFromStream(s); }), c.error);
    }
    // SetMaxPixels clamps: values above GIFMaxPixels become GIFMaxPixels, and 0 becomes 1.
    TGIFImage image;
    image.SetMaxPixels(int64_t(1) << 40);
    EXPECT_EQ(image.MaxPixels(), GIFMaxPixels);
    image.SetMaxPixels(0);
    EXPECT_EQ(image.MaxPixels(), 1);
}

// The frames of one file together: the frame that brings them over the
// limit is refused before its pixels are allocated, the frames before it
// stay; a frame without area counts as the screen it takes.
TEST(GIFStructure, TotalPixelLimitRefusesTheFrameThatGoesOver) {
    // Code size byte 2 followed directly by the zero-length block; with no area, each blank takes
    // the 10 x 10 screen and counts 100 pixels.
    const Bytes blank = Concat({Descriptor(0, 0, 0, 0), Bytes{2, 0}});  // no area, no data
    struct Case {
        const char* name;
        int64_t limit;
        Bytes bytes;
        std::string error;  // empty: loads
        int frames;         // loaded
    } cases[] = {
        {"three frames at the limit", 12,
         Concat({Header(10, 10), SimpleFrame(0, 0, 2, 2), SimpleFrame(0, 0, 2, 2), SimpleFrame(0, 0, 2, 2), kTrailer}),
         "", 3},
        {"the third frame goes over", 11,
         Concat({Header(10, 10), SimpleFrame(0, 0, 2, 2), SimpleFrame(0, 0, 2, 2), SimpleFrame(0, 0, 2, 2), kTrailer}),
         "frames 1 to 3: 12 pixels in all, over the limit of 11", 2},
        {"the first frame alone goes over", 3, Concat({Header(10, 10), SimpleFrame(0, 0, 2, 2), kTrailer}),
         "frame 1: 4 pixels in all, over the limit of 3", 0},
        // Bytes that declare screen-sized frames and carry no pixel data.
        {"frames without area count the screen", 150, Concat({Header(10, 10), blank, blank, kTrailer}),
         "frames 1 to 2: 200 pixels in all, over the limit of 150", 1},
    };
    // Three 2 x 2 frames total 12: a limit of 12 loads all three; at 11 the third is refused and
    // two stay; at 150 two blanks reach 200, so only the first stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGIFImage image;
        image.OnWarn = [](TPersistent*, TGIFSeverity, const std::string&) {};
        image.SetMaxTotalPixels(c.limit);
        EXPECT_EQ(image.MaxTotalPixels(), c.limit);
        TBytesStream s(c.bytes.data(), int64_t(c.bytes.size()));
        EXPECT_EQ(ErrorOf([&] { image.LoadFromStream(s); }), c.error);
        EXPECT_EQ(image.SubImages().Count(), c.frames);
        // A second load counts afresh.
        TBytesStream again(c.bytes.data(), int64_t(c.bytes.size()));
        // The error repeats on the second load, so the count of the earlier load does not carry
        // over into it.
        EXPECT_EQ(ErrorOf([&] { image.LoadFromStream(again); }), c.error);
    }
    TGIFImage image;
    // The default total limit is 2^30 pixels; like SetMaxPixels, setting 0 clamps to 1.
    EXPECT_EQ(image.MaxTotalPixels(), GIFDefaultMaxTotalPixels);
    EXPECT_EQ(GIFDefaultMaxTotalPixels, int64_t(1) << 30);
    image.SetMaxTotalPixels(0);
    EXPECT_EQ(image.MaxTotalPixels(), 1);
}

TEST(GIFStructure, ProgressEventsOfLoading) {
    struct Event {
        TProgressStage stage;
        int percent;
        std::string msg;
    };
    // Installs a handler that records each event; it captures events by reference, so the vector
    // must outlive every load that follows.
    auto record = [](TGIFImage& image, std::vector<Event>& events) {
        image.OnProgress = [&events](TPersistent*, TProgressStage stage, uint8_t percent, bool,
                                     const TRect&, const std::string& msg) {
            events.push_back({stage, percent, msg});
        };
    };
    Bytes good = Concat({Header(2, 2), SimpleFrame(0, 0, 2, 2), kTrailer});
    TLoaded l;
    std::vector<Event> events;
    record(l.Image, events);
    l.Load(good);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].stage, TProgressStage::psStarting);
    EXPECT_EQ(events[0].percent, 0);
    EXPECT_EQ(events[1].stage, TProgressStage::psRunning);
    // The running percent is (size - 1) * 100 / size rounded to nearest by adding half the
    // divisor: for a 50-byte file that is (9800 + 50) / 100 = 98.
    EXPECT_EQ(events[1].percent, int((good.size() - 1) * 100 * 2 + good.size()) / int(2 * good.size()));
    EXPECT_EQ(events[2].stage, TProgressStage::psEnding);
    EXPECT_EQ(events[2].percent, 100);
    for (const Event& e : events) EXPECT_EQ(e.msg, "正在载入...");

    events.clear();
    Bytes bad{'G', 'I', 'F'};
    // A failed load still sends a start event and an end event, the end carrying percent 0, and
    // nothing in between.
    EXPECT_THROW(l.Load(bad), GIFException);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].stage, TProgressStage::psEnding);
    EXPECT_EQ(events[1].percent, 0);
}

// --- the image ---------------------------------------------------------------

TEST(GIFImage, DefaultsAtCreation) {
    TGIFImage image;
    // A new image has no header yet: Empty holds, and width and version are 0.
    EXPECT_EQ(image.PaintFlags(), 0x060F);
    EXPECT_EQ(image.ReductionMethod(), 6);
    EXPECT_EQ(image.ReductionDepth(), 8);
    EXPECT_EQ(image.DitherKind(), 0);
    EXPECT_EQ(image.EncoderKind(), 0);
    EXPECT_EQ(image.PainterPriority(), 3);
    EXPECT_EQ(image.PaintSpeed(), 100);
    EXPECT_EQ(image.PaintBackground(), 0x1FFFFFFFu);
    EXPECT_TRUE(image.Empty());
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Version(), 0);
}

TEST(GIFImage, SetWidthAndHeightAgainstFrames) {
    TLoaded l;
    l.Load(Concat({Header(8, 8), SimpleFrame(2, 3, 3, 2), kTrailer}));
    int changes = 0;
    l.Image.OnChange = [&](TPersistent*) { ++changes; };
    // The frame at (2, 3) with size 3 x 2 reaches x = 5 and y = 5, so a size of 4 throws and 5 is
    // accepted.
    EXPECT_EQ(ErrorOf([&] { l.Image.SetWidth(4); }), "Image width too small for contained frames");
    EXPECT_EQ(ErrorOf([&] { l.Image.SetHeight(4); }), "Image height too small for contained frames");
    l.Image.SetWidth(8);
    EXPECT_EQ(changes, 0);  // unchanged value: no notification
    l.Image.SetWidth(5);
    l.Image.SetHeight(5);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(l.Image.Width(), 5);
    EXPECT_EQ(l.Image.Height(), 5);
}

TEST(GIFImage, ClearAndFrameUnlinking) {
    TLoaded l;
    l.Load(Concat({Header(2, 2), SimpleFrame(0, 0, 2, 2), SimpleFrame(0, 0, 1, 1), kTrailer}));
    ASSERT_EQ(l.Image.SubImages().Count(), 2);
    // Deleting a frame directly removes it from its list, so the 1 x 1 frame moves to index 0.
    delete l.Image.SubImages().SubImage(0);  // a freed frame leaves the list
    EXPECT_EQ(l.Image.SubImages().Count(), 1);
    EXPECT_EQ(l.Image.SubImages().SubImage(0)->Width(), 1);
    // Clear resets the frames, the global colour map, the screen size and the header's packed
    // fields.
    l.Image.Clear();
    EXPECT_TRUE(l.Image.Empty());
    EXPECT_EQ(l.Image.GlobalColorMap().Count(), 0);
    EXPECT_EQ(l.Image.Width(), 0);
    EXPECT_EQ(l.Image.Header().PackedFields, 0);
}

TEST(GIFImage, PixelAccess) {
    TLoaded l;
    l.Load(Concat({Header(3, 2), SimpleFrame(0, 0, 3, 2), kTrailer}));
    TGIFSubImage* f = l.Image.SubImages().SubImage(0);
    // The expected pixel values are the pixel's index modulo 4: (2, 1) is index 5, giving 1, and
    // row 1 starts at index 3.
    EXPECT_EQ(f->PixelAt(2, 1), 5 % 4);
    EXPECT_EQ(f->RowPointer(1)[0], 3);
    // x must be below the width and y must not be negative; RowPointer rejects a row equal to the
    // height.
    EXPECT_EQ(ErrorOf([&] { f->PixelAt(3, 0); }), "Invalid pixel coordinates");
    EXPECT_EQ(ErrorOf([&] { f->PixelAt(0, -1); }), "Invalid pixel coordinates");
    EXPECT_EQ(ErrorOf([&] { f->RowPointer(2); }), "Invalid pixel coordinates");

    // A frame made without a size has no pixel buffer; after SetSize(3, 0) there are no rows, so
    // even row 0 is refused.
    TGIFSubImage empty(&l.Image);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.PixelData(), nullptr);
    empty.SetSize(3, 0);
    EXPECT_EQ(ErrorOf([&] { empty.RowPointer(0); }), "Invalid pixel coordinates");
}

TEST(GIFImage, SavingWithoutFramesFails) {
    TGIFImage image;
    TMemoryStream out;
    EXPECT_EQ(ErrorOf([&] { image.SaveToStream(out); }), "GIF 版本不支持");
}

TEST(GIFImage, SavedBytesOfASmallImage) {
    // 2 x 1 frame, global map of 2 entries, no extensions: GIF87a.
    TLoaded l;
    Bytes in = Concat({Header(2, 1, 1), Descriptor(0, 0, 2, 1), ImageData(2, {1, 0}), kTrailer});
    l.Load(in);
    TMemoryStream out;
    l.Image.SaveToStream(out);
    // The screen is 2 x 1 in little-endian order; packed byte 0x80 sets the global table flag with
    // size field 0, meaning 2 entries; then the background index and aspect byte, the two triples,
    // the descriptor, code size 2, one 2-byte sub-block and its zero terminator. The codes are
    // packed low bit first: 0x0C = 4 | 1 << 3, and 0x0A = 5 << 1.
    Bytes expected = Concat({Bytes{'G', 'I', 'F', '8', '7', 'a', 2, 0, 1, 0, 0x80, 0, 0},
                             Bytes{0, 0, 0, 1, 1, 1}, Descriptor(0, 0, 2, 1),
                             // clear(4) 1 0 end(5), 3 bits each: 100 001 000 101 -> 0x0C 0x0A
                             Bytes{2, 2, 0x0C, 0x0A, 0}, kTrailer});
    EXPECT_EQ(out.Bytes(), expected);
}
