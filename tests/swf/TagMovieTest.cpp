// A movie assembled by hand from the bitmap, display-list and control tags,
// saved as a file and read back tag by tag. With QV_SWF_KEEP_DIR set, the
// file is also kept there (tags-movie.swf) for checking in other players.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include <zlib.h>

#include "swf/SWFBitmaps.h"
#include "swf/SWFDisplayList.h"
#include "swf/SWFStreams.h"
#include "swf/ZLibStreams.h"
#include "swf/SWFmd5.h"
#include "SWFTestUtil.h"
#include "tests/support/ScratchDir.h"

using namespace qv;
using qv::test::TScratchDir;
using qv::test::Bytes;
namespace fs = std::filesystem;

namespace {

// Stage size in pixels. The bitmaps and rectangles below derive from it, for example 40 * 30 =
// 1200 pixels per bitmap.
constexpr int kW = 40, kH = 30;  // stage in pixels

// A 16 x 16 baseline JPEG of colour #3366CC (made with ffmpeg's encoder,
// comment segment removed).
const Bytes kJPEG = {
    0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x02, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x08, 0x14, 0x14, 0x17, 0x14, 0x17, 0x1B,
    0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x20, 0x1E, 0x20, 0x21, 0x21, 0x21, 0x20, 0x20, 0x20, 0x20, 0x21,
    0x21, 0x21, 0x24, 0x24, 0x24, 0x2A, 0x2A, 0x2A, 0x24, 0x24, 0x24, 0x21, 0x21, 0x24, 0x24, 0x28,
    0x28, 0x2A, 0x2A, 0x2E, 0x2F, 0x2E, 0x2B, 0x2B, 0x2A, 0x2B, 0x2F, 0x2F, 0x32, 0x32, 0x32, 0x3C,
    0x3C, 0x39, 0x39, 0x46, 0x46, 0x48, 0x56, 0x56, 0x67, 0xFF, 0xC4, 0x00, 0x4B, 0x00, 0x01, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05,
    0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x06, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03,
    0x01, 0x22, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00,
    0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00, 0x82, 0x01, 0xD8, 0xEB, 0xFF, 0xD9};

// An event that deflates `raw` into the tag body as one zlib stream.
TSWFDataWriteEvent Deflates(Bytes raw) {
    // raw is captured by value, so the event still holds the pixels when the tag is written later
    // inside MakeStream. Finish must run before returning so that the whole zlib stream, its end
    // included, lands in the body.
    return [raw](TSWFObject&, TBitsEngine& e) {
        TZCompressionStream z(e.Stream());
        z.WriteBuffer(raw.data(), int64_t(raw.size()));
        z.Finish();
    };
}

// Format 5 payload: 0xFF, R, G, B per pixel, top row first.
Bytes Gradient24() {
    // The result is 40 * 30 * 4 = 4800 bytes. x * 6 peaks at 234 and y * 8 at 232, so neither
    // value wraps in uint8_t.
    Bytes raw;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            raw.insert(raw.end(), {0xFF, uint8_t(x * 6), uint8_t(y * 8), 200});
    return raw;
}

// Format 3 payload of DefineBitsLossless2: 4 RGBA entries, then rows of
// 40 indexes (already a multiple of 4): the four quadrants, the last one
// fully transparent.
Bytes Quadrants8() {
    // The last table entry is all zeros, the fully transparent one.
    Bytes raw = {255, 0, 0, 255, 0, 160, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0};
    // Each index is 2 for the lower half plus 1 for the right half. Pixel (25, 20) gets 3, the
    // transparent entry, and pixel (5, 5) gets 0, the first entry.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            raw.push_back(uint8_t((y >= kH / 2 ? 2 : 0) + (x >= kW / 2 ? 1 : 0)));
    return raw;
}

// DefineShape2 body: a w x h pixel rectangle at the origin filled with
// bitmap `bitmapID` (clipped, scaled 20 twips per pixel).
Bytes RectangleShape(uint16_t id, uint16_t bitmapID, int w, int h) {
    // Sizes are scaled by 20 into twips, so a 40 x 30 rectangle spans 800 x 600.
    return qv::test::Written([&](TBitsEngine& e) {
        e.WriteWord(id);
        e.WriteRect({0, w * 20, 0, h * 20});
        e.WriteByte(1);     // fill styles
        e.WriteByte(0x41);  // clipped bitmap fill
        e.WriteWord(bitmapID);
        // 20 << 16 is 20.0 in 16.16 fixed point, which stretches each bitmap pixel over 20 twips.
        e.WriteMatrix(MakeMatrix(true, false, 20 << 16, 20 << 16, 0, 0, 0, 0));
        e.WriteByte(0);  // line styles
        // One fill bit and zero line bits: the style-change record below uses exactly 1 bit for
        // its fill index and none for a line index.
        e.WriteBits(1, 4);
        e.WriteBits(0, 4);
        // Style change: fill style 1 = 1, move to (0, 0).
        e.WriteBits(0b000101, 6);
        // A move field width of 1 bit is enough for the signed value 0 on both axes.
        e.WriteBits(1, 5);
        e.WriteSBits(0, 1);
        e.WriteSBits(0, 1);
        e.WriteBits(1, 1);
        // Each edge is a straight-edge record whose delta width n = 12 is stored as n - 2 in 4
        // bits. The 0 bit marks an axis-aligned line, and vertical picks the axis. Deltas must fit
        // in ±2047 twips, so sides of up to 102 pixels fit (102 * 20 = 2040) and 103 pixels do
        // not.
        const auto edge = [&](bool vertical, int32_t delta) {
            const uint8_t n = 12;
            e.WriteBits(0b11, 2);
            e.WriteBits(n - 2, 4);
            e.WriteBits(0, 1);
            e.WriteBit(vertical);
            e.WriteSBits(delta, n);
        };
        // Right, down, left, up: the four deltas sum to zero, which closes the rectangle back at
        // the origin.
        edge(false, w * 20);
        edge(true, h * 20);
        edge(false, -w * 20);
        edge(true, -h * 20);
        e.WriteBits(0, 6);  // end of shape
        // Pads out the final byte, since the shape ends in the middle of one.
        e.FlushBits(true);
    });
}

// A tag written from bytes already framed by the test.
class TRawTag : public TSWFObject {
public:
    // WriteBody emits the stored bytes unchanged, so they must already form a valid body for code.
    TRawTag(uint16_t code, Bytes body) : TSWFObject(code), FBody(std::move(body)) {}
    void Assign(const TBasedSWFObject& source) override { TSWFObject::Assign(source); }
    void WriteBody(TBitsEngine& e) override {
        e.Stream().WriteBuffer(FBody.data(), int64_t(FBody.size()));
    }

private:
    Bytes FBody;
};

class TTagMovie : public TBasedSWFStream {
public:
    using TBasedSWFStream::TBasedSWFStream;
    std::vector<std::unique_ptr<TSWFObject>> Tags;
    // The body stream is cleared first, so a second call does not append every tag again. The
    // frame count is the number of ShowFrame tags written, which is 4 for BuildMovie.
    void MakeStream() override {
        BodyStream().Clear();
        TBitsEngine e(BodyStream());
        uint16_t frames = 0;
        for (auto& t : Tags) {
            t->WriteToStream(e);
            if (t->TagID() == tagShowFrame) ++frames;
        }
        SetFrameCount(frames);
    }
    template <class T>
    T& Add(std::unique_ptr<T> tag) {
        // The reference is taken before the move and stays valid because Tags now owns the same
        // heap object, so callers can keep setting up the tag.
        T& ref = *tag;
        Tags.push_back(std::move(tag));
        return ref;
    }
};

// Pixels become twips (x * 20). The matrix is touched only for a non-zero offset, so a placement
// at the origin leaves it as constructed.
std::unique_ptr<TSWFPlaceObject2> Place(uint16_t id, uint16_t depth, int x, int y) {
    auto p = std::make_unique<TSWFPlaceObject2>();
    p->SetCharacterID(id);
    p->SetDepth(depth);
    if (x != 0 || y != 0) p->GetMatrix().SetTranslate(x * 20, y * 20);
    return p;
}

void BuildMovie(TTagMovie& m) {
    // Protect and the background colour come before any frame content.
    auto protect = std::make_unique<TSWFProtect>();
    protect->SetPassword("password");
    m.Add(std::move(protect));
    auto bg = std::make_unique<TSWFSetBackgroundColor>();
    bg->Color().SetRGB(MakeRGB(255, 255, 0));
    m.Add(std::move(bg));

    // Frame 1: a 24-bit lossless bitmap on a rectangle.
    auto bits = std::make_unique<TSWFDefineBitsLossless>();
    bits->SetCharacterID(1);
    bits->SetBitmapFormat(kSWFBitmap24);
    bits->SetWidth(kW);
    bits->SetHeight(kH);
    // The event supplies the compressed pixels; the tag itself is given no data.
    bits->SetOnDataWrite(Deflates(Gradient24()));
    m.Add(std::move(bits));
    m.Add(std::make_unique<TRawTag>(tagDefineShape2, RectangleShape(2, 1, kW, kH)));
    m.Add(Place(2, 1, 0, 0));
    m.Add(std::make_unique<TSWFFrameLabel>("first"));
    m.Add(std::make_unique<TSWFShowFrame>());

    // Frame 2: an indexed bitmap with alpha replaces it.
    auto indexed = std::make_unique<TSWFDefineBitsLossless2>();
    indexed->SetCharacterID(3);
    indexed->SetBitmapFormat(kSWFBitmapIndexed);
    indexed->SetColorTableSize(3);
    indexed->SetWidth(kW);
    indexed->SetHeight(kH);
    indexed->SetOnDataWrite(Deflates(Quadrants8()));
    m.Add(std::move(indexed));
    m.Add(std::make_unique<TRawTag>(tagDefineShape2, RectangleShape(4, 3, kW, kH)));
    // Frame 2 clears depth 1 with the form that names both the character and the depth, before the
    // new rectangle takes that depth.
    auto remove = std::make_unique<TSWFRemoveObject>();
    remove->SetCharacterID(2);
    remove->SetDepth(1);
    m.Add(std::move(remove));
    m.Add(Place(4, 1, 0, 0));
    m.Add(std::make_unique<TSWFShowFrame>());

    // Frame 3: a JPEG moved in at (10, 5).
    auto jpeg = std::make_unique<TSWFDefineBitsJPEG2>();
    jpeg->SetCharacterID(5);
    jpeg->SetData(Bytes(kJPEG.begin() + 2, kJPEG.end() - 2));  // the tag adds the markers
    m.Add(std::move(jpeg));
    m.Add(std::make_unique<TRawTag>(tagDefineShape2, RectangleShape(6, 5, 16, 16)));
    // This form names only the depth, here the indexed rectangle from frame 2.
    auto remove2 = std::make_unique<TSWFRemoveObject2>();
    remove2->SetDepth(1);
    m.Add(std::move(remove2));
    // Placed at depth 2, which the move in frame 4 targets.
    m.Add(Place(6, 2, 10, 5));
    m.Add(std::make_unique<TSWFShowFrame>());

    // Frame 4: the JPEG again with half alpha at (20, 10); the first one
    // moves to the origin.
    auto jpeg3 = std::make_unique<TSWFDefineBitsJPEG3>();
    jpeg3->SetCharacterID(7);
    jpeg3->SetData(Bytes(kJPEG.begin() + 2, kJPEG.end() - 2));
    // 256 alpha bytes, one for each pixel of the 16 x 16 JPEG, all 0x80.
    jpeg3->SetOnAlphaDataWrite(Deflates(Bytes(16 * 16, 0x80)));
    m.Add(std::move(jpeg3));
    m.Add(std::make_unique<TRawTag>(tagDefineShape2, RectangleShape(8, 7, 16, 16)));
    m.Add(Place(8, 3, 20, 10));
    // A move at depth 2 with no character ID, so it acts on the JPEG placed in frame 3.
    auto move = std::make_unique<TSWFPlaceObject2>();
    move->SetDepth(2);
    move->SetMoveFlag(true);
    // Called only for its effect. Place skips this call for a zero offset, while here it is made;
    // per the frame comment, the move takes the JPEG to the origin.
    move->GetMatrix();
    m.Add(std::move(move));
    m.Add(std::make_unique<TSWFShowFrame>());
    // End closes the tag list and is read back as the last code.
    m.Add(std::make_unique<TSWFEnd>());
}

// A fresh reader for each code the movie uses; others are read generically.
std::unique_ptr<TSWFObject> ReaderFor(uint16_t code) {
    // Codes without a case, such as the DefineShape2 tags written through TRawTag, return nullptr
    // and are skipped by the reading loop.
    switch (code) {
        case tagEnd:
            return std::make_unique<TSWFEnd>();
        case tagShowFrame:
            return std::make_unique<TSWFShowFrame>();
        case tagRemoveObject:
            return std::make_unique<TSWFRemoveObject>();
        case tagSetBackgroundColor:
            return std::make_unique<TSWFSetBackgroundColor>();
        case tagDefineBitsLossless:
            return std::make_unique<TSWFDefineBitsLossless>();
        case tagDefineBitsJPEG2:
            return std::make_unique<TSWFDefineBitsJPEG2>();
        case tagProtect:
            return std::make_unique<TSWFProtect>();
        case tagPlaceObject2:
            return std::make_unique<TSWFPlaceObject2>();
        case tagRemoveObject2:
            return std::make_unique<TSWFRemoveObject2>();
        case tagDefineBitsJPEG3:
            return std::make_unique<TSWFDefineBitsJPEG3>();
        case tagDefineBitsLossless2:
            return std::make_unique<TSWFDefineBitsLossless2>();
        case tagFrameLabel:
            return std::make_unique<TSWFFrameLabel>();
        default:
            return nullptr;
    }
}

Bytes Inflate(const uint8_t* data, size_t size, size_t expected) {
    // One byte of spare room: output longer than expected either comes back as expected + 1 bytes
    // or makes uncompress fail, so it cannot pass the comparison.
    Bytes out(expected + 1);
    uLongf outLen = uLongf(out.size());
    EXPECT_EQ(uncompress(out.data(), &outLen, data, uLong(size)), Z_OK);
    out.resize(outLen);
    return out;
}

}  // namespace

TEST(TagMovie, SavedAndReadBackTagByTag) {
    // Version 6 is set next, and the stage is kW x kH pixels.
    TTagMovie movie(0, 0, kW, kH, 12.0f, true);
    movie.SetVersion(6);
    BuildMovie(movie);
    // Must run before FrameCount, FileLength and SaveToFile are used.
    movie.MakeStream();
    EXPECT_EQ(movie.FrameCount(), 4);

    TScratchDir dir("tags");
    const std::string name = dir.Path("tags-movie.swf");
    movie.SaveToFile(name);
    if (const char* keep = std::getenv("QV_SWF_KEEP_DIR"))
        fs::copy_file(name, fs::path(keep) / "tags-movie.swf",
                      fs::copy_options::overwrite_existing);

    TMemoryStream file;
    file.LoadFromFile(name);
    const Bytes& bytes = file.Bytes();
    // The file on disk must be exactly as long as the movie reports.
    ASSERT_EQ(bytes.size(), movie.FileLength());
    // The uncompressed signature FWS followed by the version byte 6.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), Bytes({'F', 'W', 'S', 6}));

    // Every tag our classes know is read and written again to the same bytes.
    file.SetPosition(movie.HeaderSize());
    TBitsEngine e(file);
    std::vector<uint16_t> codes;
    while (e.Remaining() > 0) {
        const int64_t start = file.Position();
        // The header is read to learn the code and size, then the position is rewound.
        // ReadFromStream thus consumes the whole tag, header included, and original holds
        // HeaderSize + Length bytes.
        const TSWFTagHeader h = ReadTagHeader(e);
        codes.push_back(h.TagID);
        file.SetPosition(start);
        const Bytes original(bytes.begin() + start,
                             bytes.begin() + start + h.HeaderSize + h.Length);
        auto tag = ReaderFor(h.TagID);
        if (!tag) {
            // Tags with no reader are skipped by seeking past their header and body.
            file.SetPosition(start + int64_t(original.size()));
            continue;
        }
        tag->ReadFromStream(e);
        TMemoryStream again;
        TBitsEngine w(again);
        tag->WriteToStream(w);
        // Writing the freshly read tag must reproduce its original bytes exactly.
        EXPECT_EQ(again.Bytes(), original) << "tag " << h.TagID;

        if (auto* p = dynamic_cast<TSWFProtect*>(tag.get())) {
            // Recomputing with "password" and the stored hash as the second argument must yield
            // that same hash.
            EXPECT_EQ(MD5Crypt("password", p->Hash()), p->Hash());
        } else if (auto* l = dynamic_cast<TSWFDefineBitsLossless*>(tag.get())) {
            // The cast also matches the Lossless2 tag, so TagID decides which payload to expect.
            const size_t raw =
                l->TagID() == tagDefineBitsLossless ? Gradient24().size() : Quadrants8().size();
            const Bytes pixels = Inflate(l->Data(), size_t(l->DataSize()), raw);
            EXPECT_EQ(pixels, l->TagID() == tagDefineBitsLossless ? Gradient24() : Quadrants8());
        } else if (auto* j = dynamic_cast<TSWFDefineBitsJPEG3*>(tag.get())) {
            EXPECT_EQ(Bytes(j->Data(), j->Data() + j->DataSize()),
                      Bytes(kJPEG.begin() + 2, kJPEG.end() - 2));
            // The alpha plane must inflate to the 256 bytes of 0x80 written by the event in frame
            // 4.
            EXPECT_EQ(Inflate(j->AlphaData(), size_t(j->AlphaDataSize()), 256), Bytes(256, 0x80));
        }
    }
    // One code for each tag added in BuildMovie, 23 in all and in the same order, ending with 0
    // for End.
    const std::vector<uint16_t> expected = {24, 9,  20, 22, 26, 43, 1,  36, 22, 5, 26, 1,
                                            21, 22, 28, 26, 1,  35, 22, 26, 26, 1, 0};
    EXPECT_EQ(codes, expected);
}
