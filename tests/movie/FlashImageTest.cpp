/*
 * These tests build SWF bitmap tags through TFlashMovie from BMP pictures and JPEG files. Most
 * tests add one image, write the movie with MakeStream, split the body stream into tags, and
 * decode the bitmap tag's little-endian header and inflated payload so they can be compared byte
 * by byte. The lossless cases cover 24-, 8-, 4-, 1-, 16- and 32-bit pictures, palette alpha and
 * row padding. Other tests cover loading by file extension, failures that leave the movie's object
 * list and next ID unchanged, caching of the payload at the first write, and early compression
 * with or without a worker pool. The JPEG tests cover carrying a file as it is, conversion of
 * progressive files and a separate alpha plane.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MovieTestSupport.h"
#include "movie/FlashMovie.h"
#include "movie/JpegCodec.h"
#include "platform/WorkerPool.h"

using namespace qv;
using namespace qv::test;

namespace {

// The bitmap tag of a movie holding one image.
struct TBitmapTag {
    uint16_t Code = 0;
    uint16_t ID = 0;
    uint8_t Format = 0;
    uint16_t Width = 0, Height = 0;
    // -1 means the tag carried no table-size byte, since only format 3 has one.
    int ColorTableSize = -1;
    Bytes Payload;  // inflated
};

// Writes the movie and expects exactly two tags, with the bitmap tag first. The ID, width and
// height are little-endian 16-bit fields, so body bytes 01 00 give ID 1. After format 3's extra
// byte, the rest of the body is inflated into Payload.
TBitmapTag WriteLossless(TFlashMovie& movie) {
    movie.MakeStream();
    const auto tags = SplitTags(movie.BodyStream().Bytes());
    EXPECT_EQ(tags.size(), 2u);
    TBitmapTag t;
    const Bytes& b = tags.at(0).Body;
    t.Code = tags[0].Code;
    t.ID = uint16_t(b.at(0) | b.at(1) << 8);
    t.Format = b.at(2);
    t.Width = uint16_t(b.at(3) | b.at(4) << 8);
    t.Height = uint16_t(b.at(5) | b.at(6) << 8);
    size_t offset = 7;
    // Only the colour-mapped format stores its table size, as the entry count minus one, before
    // the compressed data.
    if (t.Format == 3) t.ColorTableSize = b.at(offset++);
    t.Payload = Inflate(b, offset);
    return t;
}

// Concatenates copies of unit. For example, Repeat({255, 3, 2, 1}, 48) is 192 bytes, one ARGB quad
// for each pixel of a 24 × 2 picture.
Bytes Repeat(const Bytes& unit, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

// Writes one pixel of a 24-bit picture, three bytes per pixel in blue, green, red order. Rows are
// addressed in display order through DisplayRow, so the picture's stored row order does not matter
// here.
void SetBGR(TBMPReader& r, int x, int y, uint8_t b, uint8_t g, uint8_t red) {
    uint8_t* p = r.DisplayRow(y) + x * 3;
    p[0] = b;
    p[1] = g;
    p[2] = red;
}

// 8 bits, width 5, height 2, indices 0..2 used of a table of 4.
TBMPReader Indexed5x2() {
    // The fourth table entry is never used by any pixel, so the writer leaves it out and
    // ColorCount comes out as 3.
    TBMPReader r = MakePicture(5, 2, 8);
    const TRGBQuad colours[4] = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}, {1, 1, 1, 0}};
    for (int i = 0; i < 4; ++i) r.Palette()[i] = colours[i];
    const uint8_t rows[2][5] = {{0, 1, 2, 1, 0}, {2, 2, 1, 0, 0}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) r.DisplayRow(y)[x] = rows[y][x];
    return r;
}

}  // namespace

// 24-bit: four bytes per pixel, 255 then red, green, blue, top row first.
TEST(FlashImage, Lossless24) {
    TFlashMovie movie(0, 0, 24, 2, 12, true);
    TBMPReader r = MakePicture(24, 2, 24);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 24; ++x) SetBGR(r, x, y, 1, 2, 3);
    TFlashImage* image = movie.AddImageFromBMP(r);
    EXPECT_EQ(image->BitmapFormat(), kFlashBitmap24);
    EXPECT_EQ(image->MinVersion(), 2);
    EXPECT_FALSE(image->HasAlpha());
    const TBitmapTag t = WriteLossless(movie);
    EXPECT_EQ(t.Code, tagDefineBitsLossless);
    EXPECT_EQ(t.ID, 1);
    EXPECT_EQ(t.Format, 5);
    EXPECT_EQ(t.Width, 24);
    EXPECT_EQ(t.Height, 2);
    // SetBGR(1, 2, 3) stores blue 1, green 2 and red 3, which comes out as 255, 3, 2, 1 for each
    // of the 24 × 2 = 48 pixels.
    EXPECT_EQ(t.Payload, Repeat({255, 3, 2, 1}, 48));
}

// Rows go out top first whichever order the BMP stores them in, and the
// height is the real row count.
TEST(FlashImage, RowOrderOfBottomUpAndTopDownPictures) {
    // A negative stored height marks a top-down BMP, and a positive one a bottom-up BMP. Both must
    // give three rows in display order.
    for (int32_t storedHeight : {3, -3}) {
        SCOPED_TRACE(storedHeight);
        TFlashMovie movie(0, 0, 2, 3, 12, true);
        TBMPReader r = MakePicture(2, storedHeight, 24);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 2; ++x) SetBGR(r, x, y, uint8_t(y), uint8_t(x), uint8_t(10 * y + x));
        TFlashImage* image = movie.AddImageFromBMP(r);
        EXPECT_EQ(image->Height(), 3);
        const TBitmapTag t = WriteLossless(movie);
        EXPECT_EQ(t.Height, 3);
        Bytes expected;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 2; ++x) expected.insert(expected.end(), {255, uint8_t(10 * y + x), uint8_t(x), uint8_t(y)});
        EXPECT_EQ(t.Payload, expected);
    }
}

// 8 bits, width 5, three colours used: a table of 3 RGB entries, rows of 5
// indices and 3 zero bytes, table size byte 2.
TEST(FlashImage, Indexed8) {
    TFlashMovie movie(0, 0, 5, 2, 12, true);
    TFlashImage* image = movie.AddImageFromBMP(Indexed5x2());
    EXPECT_EQ(image->BitmapFormat(), kFlashBitmapIndexed);
    EXPECT_EQ(image->ColorCount(), 3u);
    // Width 5 is padded up to the next multiple of 4 pixels, so each row carries 3 zero bytes.
    EXPECT_EQ(image->PaddedWidth(), 8);
    const TBitmapTag t = WriteLossless(movie);
    EXPECT_EQ(t.Code, tagDefineBitsLossless);
    // Three entries are used, so the stored size byte is 3 − 1 = 2.
    EXPECT_EQ(t.ColorTableSize, 2);
    // Each TRGBQuad's first three bytes come out in reverse order, so {10, 20, 30} becomes 30, 20,
    // 10. The rows follow as indices padded to 8 bytes.
    EXPECT_EQ(t.Payload, (Bytes{30, 20, 10, 60, 50, 40, 90, 80, 70,
                                0, 1, 2, 1, 0, 0, 0, 0,
                                2, 2, 1, 0, 0, 0, 0, 0}));
}

// Alpha 0 for entry 2: black, four bytes per entry, DefineBitsLossless2.
TEST(FlashImage, SetAlphaIndex) {
    TFlashMovie movie(0, 0, 5, 2, 12, true);
    TFlashImage* image = movie.AddImageFromBMP(Indexed5x2());
    image->SetAlphaIndex(2, 0);
    image->SetAlphaIndex(1, 128);
    image->SetAlphaIndex(3, 0);  // past ColorCount: nothing
    EXPECT_TRUE(image->HasAlpha());
    EXPECT_EQ(image->MinVersion(), 3);
    const TBitmapTag t = WriteLossless(movie);
    EXPECT_EQ(t.Code, tagDefineBitsLossless2);
    EXPECT_EQ(t.ColorTableSize, 2);
    EXPECT_EQ(Bytes(t.Payload.begin(), t.Payload.begin() + 12),
              (Bytes{30, 20, 10, 0, 60, 50, 40, 128, 0, 0, 0, 0}));
    // Three table entries of four bytes make 12 bytes, followed by 2 rows of 8 padded indices, 16
    // bytes.
    EXPECT_EQ(t.Payload.size(), 12u + 16u);
}

// A 24-bit picture has no palette, so SetAlphaIndex changes nothing and the plain
// DefineBitsLossless tag is kept.
TEST(FlashImage, SetAlphaIndexLeavesTrueColourAlone) {
    TFlashMovie movie(0, 0, 2, 2, 12, true);
    TFlashImage* image = movie.AddImageFromBMP(MakePicture(2, 2, 24));
    image->SetAlphaIndex(0, 0);
    EXPECT_FALSE(image->HasAlpha());
    EXPECT_EQ(WriteLossless(movie).Code, tagDefineBitsLossless);
}

// 1 and 4 bits: one index byte per pixel, most significant bits first,
// rows padded to a multiple of 4 pixels.
TEST(FlashImage, IndexedLowDepths) {
    struct Case {
        uint8_t bits;
        int width;
        Bytes row;  // stored row bytes
        Bytes indices;
    } cases[] = {
        {1, 10, {0xA5, 0x40}, {1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0}},
        {4, 3, {0x10, 0x20}, {1, 0, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.bits));
        TFlashMovie movie(0, 0, 10, 1, 12, true);
        TBMPReader r = MakePicture(c.width, 1, c.bits);
        // Entry i is the grey (i, i, i), so the first table byte of the entry a pixel points at
        // equals the pixel's original index, even after renumbering.
        for (int i = 0; i < 3; ++i) r.Palette()[i] = TRGBQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        std::copy(c.row.begin(), c.row.end(), r.DisplayRow(0));
        TFlashImage* image = movie.AddImageFromBMP(r);
        const TBitmapTag t = WriteLossless(movie);
        const size_t table = image->ColorCount() * 3;
        EXPECT_EQ(t.ColorTableSize, int(image->ColorCount()) - 1);
        ASSERT_EQ(t.Payload.size(), table + c.indices.size());
        // Colours may be renumbered when the table is compacted: compare the
        // colour each pixel shows.
        for (size_t x = 0; x < size_t(c.width); ++x) {
            const uint8_t index = t.Payload[table + x];
            ASSERT_LT(index, image->ColorCount());
            EXPECT_EQ(t.Payload[index * 3], c.indices[x]) << x;
        }
        // Padding pixels are index 0.
        for (size_t x = size_t(c.width); x < c.indices.size(); ++x) EXPECT_EQ(t.Payload[table + x], 0);
    }
}

// The widest picture an SWF bitmap holds: its colour-mapped rows are padded
// to 65536 bytes and its 16-bit rows to 65536 pixels, past 16 bits of count.
TEST(FlashImage, WidestPicturesArePadded) {
    for (const uint8_t bits : {uint8_t(8), uint8_t(16)}) {
        SCOPED_TRACE(int(bits));
        TFlashMovie movie(0, 0, 65535, 1, 12, true);
        TBMPReader r = MakePicture(65535, 1, bits);
        if (bits == 8) r.Palette()[1] = TRGBQuad{1, 2, 3, 0};
        // The offset is 65534 for 8 bits and 131068 for 16 bits, the first byte of the last real
        // pixel. In the 8-bit case that pixel points at the distinct entry 1, so the table keeps
        // more than one colour.
        r.DisplayRow(0)[bits / 8 * 65534] = 1;  // the last pixel
        TFlashImage* image = movie.AddImageFromBMP(r);
        // 65535 rounds up to 65536, and the padding pixel must be zero in the last payload byte.
        EXPECT_EQ(image->PaddedWidth(), 65536u);
        const TBitmapTag t = WriteLossless(movie);
        const size_t table = bits == 8 ? image->ColorCount() * 3 : 0;
        ASSERT_EQ(t.Payload.size(), table + 65536 * size_t(bits / 8));
        EXPECT_EQ(t.Payload.back(), 0);  // padding
    }
}

// 16 bits: 0RRRRRGG GGGBBBBB high byte first, rows padded to even widths;
// 5-6-5 pictures are brought to 5-5-5.
TEST(FlashImage, Lossless16) {
    struct Case {
        const char* name;
        uint8_t r, g, b;
        uint16_t pixel;
        uint16_t expected;
    } cases[] = {
        {"5-5-5 red and blue", 5, 5, 5, 0x7C1F, 0x7C1F},
        {"5-5-5 green", 5, 5, 5, 0x03E0, 0x03E0},
        // The format's top bit is reserved: a set bit in the file is cleared.
        {"5-5-5 top bit set", 5, 5, 5, 0xFC1F, 0x7C1F},
        {"5-6-5 full red", 5, 6, 5, 0xF800, 0x7C00},
        {"5-6-5 full green", 5, 6, 5, 0x07E0, 0x03E0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFlashMovie movie(0, 0, 3, 1, 12, true);
        TBMPReader r;
        // Width 3, height 1, 16 bits, with the red, green and blue bit counts of the case.
        r.SetFormat(3, 1, 16, c.r, c.g, c.b);
        for (int x = 0; x < 3; ++x) {
            // The BMP stores each pixel low byte first. The expected payload has it high byte
            // first.
            r.DisplayRow(0)[2 * x] = uint8_t(c.pixel);
            r.DisplayRow(0)[2 * x + 1] = uint8_t(c.pixel >> 8);
        }
        TFlashImage* image = movie.AddImageFromBMP(r);
        EXPECT_EQ(image->BitmapFormat(), kFlashBitmap16);
        // Three pixels are padded to the even width 4, so the payload ends with one zero pixel.
        EXPECT_EQ(image->PaddedWidth(), 4);
        const TBitmapTag t = WriteLossless(movie);
        EXPECT_EQ(t.Code, tagDefineBitsLossless);
        EXPECT_EQ(t.Format, 4);
        const uint8_t hi = uint8_t(c.expected >> 8), lo = uint8_t(c.expected);
        EXPECT_EQ(t.Payload, (Bytes{hi, lo, hi, lo, hi, lo, 0, 0}));
    }
}

// 32 bits: DefineBitsLossless2 format 5, A R G B with premultiplied
// colours; a picture without any alpha byte set is opaque unless its alpha
// is said to be used.
TEST(FlashImage, Lossless32) {
    struct Case {
        const char* name;
        Bytes pixels;  // B G R A per pixel
        bool alphaAlwaysUsed;
        Bytes payload;
    } cases[] = {
        {"no alpha set: opaque", {50, 100, 200, 0, 1, 2, 3, 0}, false, {255, 200, 100, 50, 255, 3, 2, 1}},
        {"no alpha set, alpha used: transparent", {50, 100, 200, 0, 1, 2, 3, 0}, true, Bytes(8, 0)},
        {"premultiplied", {50, 100, 200, 128, 9, 9, 9, 0}, false, {128, 100, 50, 25, 0, 0, 0, 0}},
        {"opaque and half", {50, 100, 200, 255, 255, 255, 255, 1}, false, {255, 200, 100, 50, 1, 1, 1, 1}},
        {"opaque and half, alpha used", {50, 100, 200, 255, 255, 255, 255, 1}, true,
         {255, 200, 100, 50, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFlashMovie movie(0, 0, 2, 1, 12, true);
        TBMPReader r = MakePicture(2, 1, 32);
        std::copy(c.pixels.begin(), c.pixels.end(), r.DisplayRow(0));
        TFlashImage* image = movie.AddImageFromBMP(r);
        image->SetAlphaAlwaysUsed(c.alphaAlwaysUsed);
        // A 32-bit picture reports alpha in every case, even the one later written as opaque.
        EXPECT_TRUE(image->HasAlpha());
        const TBitmapTag t = WriteLossless(movie);
        EXPECT_EQ(t.Code, tagDefineBitsLossless2);
        EXPECT_EQ(t.Format, 5);
        EXPECT_EQ(t.Payload, c.payload);
    }
}

// Files by name: the extension decides, in any letter case.
TEST(FlashImage, FileExtensions) {
    TScratchDir dir;
    TBMPReader r = MakePicture(3, 2, 24);
    SetBGR(r, 1, 1, 7, 8, 9);
    Bytes payloads[2];
    const char* names[2] = {"frame.BMP", "frame.bmp"};
    for (int i = 0; i < 2; ++i) {
        SaveBMP(r, dir.Path(names[i]));
        TFlashMovie movie(0, 0, 3, 2, 12, true);
        TFlashImage* image = movie.AddImage(dir.Path(names[i]));
        EXPECT_EQ(image->Width(), 3);
        EXPECT_EQ(image->Height(), 2);
        EXPECT_EQ(image->DataState(), dsLossless);
        payloads[i] = WriteLossless(movie).Payload;
    }
    EXPECT_EQ(payloads[0], payloads[1]);
    EXPECT_EQ(payloads[0].size(), 24u);
}

// The extension is taken after the last dot of the name and upper-cased, so "a.b/frame.Png" gives
// PNG and a name without a dot gives an empty extension. The rejected add must consume no
// character ID and add no object or image.
TEST(FlashImage, UnsupportedExtensionMessage) {
    struct Case {
        const char* file;
        const char* ext;
    } cases[] = {{"frame.gif", "GIF"}, {"a.b/frame.Png", "PNG"}, {"frame", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TFlashMovie movie(0, 0, 3, 2, 12, true);
        try {
            movie.AddImage(c.file);
            ADD_FAILURE() << "no exception";
        } catch (const EFlashError& e) {
            EXPECT_EQ(e.Message(), std::string("\xE5\x9B\xBE\xE5\x83\x8F\xE6\xA0\xBC\xE5\xBC\x8F \"    ") +
                                       c.ext + "\" \xE4\xB8\x8D\xE6\x94\xAF\xE6\x8C\x81\xEF\xBC\x81      ");
        }
        EXPECT_TRUE(movie.ObjectList().empty());
        EXPECT_EQ(movie.ImageList().Count(), 0u);
        EXPECT_EQ(movie.NextID(), 1u);
    }
}

// A file that is no BMP: the reader's error, nothing added.
TEST(FlashImage, UnreadableBMP) {
    TScratchDir dir;
    // A file that starts with "BM" but ends three bytes later, and a file that does not exist,
    // must both throw the reader's Exception before anything is added.
    SaveBytes({'B', 'M', 1, 2, 3}, dir.Path("bad.bmp"));
    TFlashMovie movie(0, 0, 3, 2, 12, true);
    EXPECT_THROW(movie.AddImage(dir.Path("bad.bmp")), Exception);
    EXPECT_THROW(movie.AddImage(dir.Path("missing.bmp")), Exception);
    EXPECT_TRUE(movie.ObjectList().empty());
    EXPECT_EQ(movie.NextID(), 1u);
}

TEST(FlashImage, PicturesTheMovieCannotHold) {
    TFlashMovie movie(0, 0, 3, 2, 12, true);
    // An empty pointer and a reader without a picture are refused with EFlashError.
    EXPECT_THROW(movie.AddImage(std::unique_ptr<TBMPReader>()), EFlashError);
    EXPECT_THROW(movie.AddImageFromBMP(TBMPReader()), EFlashError);
    // The bitmap tags hold 16-bit sizes.
    EXPECT_THROW(movie.AddImageFromBMP(MakePicture(65536, 1, 1)), EFlashError);
    EXPECT_THROW(movie.AddImageFromBMP(MakePicture(1, 65536, 1)), EFlashError);
    EXPECT_TRUE(movie.ObjectList().empty());
    // 65535, the largest 16-bit value, is still accepted.
    EXPECT_EQ(movie.AddImageFromBMP(MakePicture(65535, 1, 1))->Width(), 65535);
}

// The payload is built at the first write and kept; writing again copies it.
TEST(FlashImage, PayloadBuiltOnce) {
    TFlashMovie movie(0, 0, 2, 2, 12, true);
    TFlashImage* image = movie.AddImageFromBMP(MakePicture(2, 2, 24));
    // No payload exists before the first MakeStream. It is built there and reused on later writes,
    // so both bodies and sizes match.
    EXPECT_FALSE(image->HasData());
    movie.MakeStream();
    ASSERT_TRUE(image->HasData());
    const int64_t size = image->Data().Size();
    EXPECT_GT(size, 0);
    const Bytes first = movie.BodyStream().Bytes();
    movie.MakeStream();
    EXPECT_EQ(movie.BodyStream().Bytes(), first);
    EXPECT_EQ(image->Data().Size(), size);
}

TEST(FlashImage, AssignCopiesPicture) {
    TFlashMovie movie(0, 0, 5, 2, 12, true);
    TFlashImage* source = movie.AddImageFromBMP(Indexed5x2());
    source->SetAlphaIndex(0, 0);
    // An image constructed with nullptr is given every value by Assign. The ID, colour count,
    // alpha state and payload bytes must all equal the source's.
    TFlashImage copy(nullptr);
    copy.Assign(*source);
    EXPECT_EQ(copy.GetCharacterID(), source->GetCharacterID());
    EXPECT_EQ(copy.ColorCount(), 3u);
    EXPECT_TRUE(copy.HasAlpha());
    EXPECT_EQ(copy.PayloadBytes(), source->PayloadBytes());
}

namespace {

// Pictures of each lossless layout, with the settings made before they are final.
struct TFinalPicture {
    const char* Name;
    std::function<TFlashImage*(TFlashMovie&)> Add;
};

// Three pictures: colour-mapped with one transparent entry, 24-bit at 37 × 23, and 32-bit with
// alpha always used.
std::vector<TFinalPicture> FinalPictures() {
    return {
        {"indexed with a transparent entry",
         [](TFlashMovie& m) {
             TFlashImage* image = m.AddImageFromBMP(Indexed5x2());
             image->SetAlphaIndex(1, 0);
             return image;
         }},
        {"24 bits",
         [](TFlashMovie& m) {
             TBMPReader r = MakePicture(37, 23, 24);
             for (int y = 0; y < 23; ++y)
                 for (int x = 0; x < 37; ++x) SetBGR(r, x, y, uint8_t(x * 7), uint8_t(y * 11), uint8_t(x ^ y));
             return m.AddImageFromBMP(r);
         }},
        {"32 bits, alpha used",
         [](TFlashMovie& m) {
             TBMPReader r = MakePicture(3, 2, 32);
             const Bytes pixels = {50, 100, 200, 0, 1, 2, 3, 128, 9, 9, 9, 255};
             std::copy(pixels.begin(), pixels.end(), r.DisplayRow(0));
             std::copy(pixels.begin(), pixels.end(), r.DisplayRow(1));
             TFlashImage* image = m.AddImageFromBMP(r);
             image->SetAlphaAlwaysUsed(true);
             return image;
         }},
    };
}

// Writes the movie and returns a copy of its body bytes.
Bytes Body(TFlashMovie& movie) {
    movie.MakeStream();
    return movie.BodyStream().Bytes();
}

}  // namespace

// The reference body comes from a movie that builds the payload at write time. Compression then
// runs without a pool, and with pools of 1 and 2 threads. In every case the source picture must be
// released and the same tag written.
TEST(FlashImage, CompressedEarlyWritesTheSameTagAndLetsThePictureGo) {
    for (const TFinalPicture& p : FinalPictures()) {
        SCOPED_TRACE(p.Name);
        TFlashMovie plain(0, 0, 40, 30, 12, true);
        p.Add(plain);
        const Bytes expected = Body(plain);
        for (int threads : {0, 1, 2}) {
            SCOPED_TRACE(threads);
            TFlashMovie movie(0, 0, 40, 30, 12, true);
            TFlashImage& image = *p.Add(movie);
            {
                std::unique_ptr<TWorkerPool> pool;
                // With zero threads the pool stays empty and CompressPayload receives nullptr.
                if (threads > 0) pool = std::make_unique<TWorkerPool>(threads);
                image.CompressPayload(pool.get());
                EXPECT_FALSE(image.HasReader());
            }  // the pool ends before the movie is written
            // The picture is final: a later change does not reach the payload.
            image.SetAlphaIndex(0, 0);
            EXPECT_EQ(Body(movie), expected);
            EXPECT_EQ(Body(movie), expected);  // a second write copies the same payload
        }
    }
}

TEST(FlashImage, CopyOfAnImageBeingCompressed) {
    TFlashMovie movie(0, 0, 5, 2, 12, true);
    TFlashImage* source = movie.AddImageFromBMP(Indexed5x2());
    const Bytes expected = source->PayloadBytes();
    TFlashImage* early = movie.AddImageFromBMP(Indexed5x2());
    // Two threads, so the copy may be taken while the compression is still under way. Both the
    // copy and the original must give the payload that the uncompressed source builds.
    TWorkerPool pool(2);
    early->CompressPayload(&pool);
    TFlashImage copy(nullptr);
    copy.Assign(*early);
    EXPECT_EQ(copy.PayloadBytes(), expected);
    EXPECT_EQ(early->PayloadBytes(), expected);
}

// --- JPEG ------------------------------------------------------------------

namespace {

// RGB triples, three bytes per pixel. Values above 255 wrap through the uint8_t casts.
Bytes Gradient(int w, int h) {
    Bytes rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) rgb.insert(rgb.end(), {uint8_t(x * 9), uint8_t(y * 13), uint8_t(100 + x + y)});
    return rgb;
}

}  // namespace

// A JPEG file is carried as it is: the tag's own markers frame the file's
// data, whose own SOI and EOI are left out.
TEST(FlashImage, JPEGFileAsItIs) {
    TScratchDir dir;
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive);
        // The test runs once with a baseline file and once with a progressive file, and both are
        // carried unchanged.
        const Bytes file = EncodeTestJPEG(17, 9, Gradient(17, 9), progressive);
        // The upper-case ".JPEG" extension is accepted as well.
        SaveBytes(file, dir.Path("pic.JPEG"));
        TFlashMovie movie(0, 0, 17, 9, 12, true);
        TFlashImage* image = movie.AddImage(dir.Path("pic.JPEG"));
        EXPECT_TRUE(image->IsJPEG());
        EXPECT_EQ(image->DataState(), dsJPEGFile);
        EXPECT_EQ(image->Width(), 17);
        EXPECT_EQ(image->Height(), 9);
        EXPECT_EQ(image->MinVersion(), 2);
        movie.MakeStream();
        const auto tags = SplitTags(movie.BodyStream().Bytes());
        ASSERT_EQ(tags.at(0).Code, tagDefineBitsJPEG2);
        // The body is the character ID 1 in two little-endian bytes, followed by every byte of the
        // file, its SOI and EOI markers included.
        Bytes expected = {1, 0};
        expected.insert(expected.end(), file.begin(), file.end());
        EXPECT_EQ(tags[0].Body, expected);
    }
}

// A progressive file is encoded again as baseline when asked.
TEST(FlashImage, ConvertProgressive) {
    TScratchDir dir;
    const Bytes file = EncodeTestJPEG(17, 9, Gradient(17, 9), true);
    SaveBytes(file, dir.Path("pic.jpg"));
    TFlashMovie movie(0, 0, 17, 9, 12, true);
    TFlashImage* image = movie.AddImage(dir.Path("pic.jpg"));
    image->SetConvertProgressive(true);
    // Setting the flag on a progressive file re-encodes it at once, so the state changes before
    // any write.
    EXPECT_EQ(image->DataState(), dsJPEGEncoded);
    const Bytes data = image->PayloadBytes();
    TBytesStream s(data.data(), int64_t(data.size()));
    uint16_t w = 0, h = 0;
    bool progressive = true;
    // The progressive flag starts as true, so only a false value read from the file makes the next
    // check pass.
    ASSERT_TRUE(ReadJPEGSize(s, w, h, &progressive));
    EXPECT_FALSE(progressive);
    EXPECT_EQ(w, 17);
    EXPECT_EQ(h, 9);
    const TJPEGPicture a = DecodeJPEG(data.data(), data.size());
    const TJPEGPicture b = DecodeJPEG(file.data(), file.size());
    EXPECT_FALSE(a.Progressive);
    EXPECT_TRUE(b.Progressive);
    ASSERT_EQ(a.RGB.size(), b.RGB.size());
    int worst = 0;
    // The greatest channel difference between the decoded re-encoding and the decoded original
    // must stay within 12.
    for (size_t i = 0; i < a.RGB.size(); ++i) worst = std::max(worst, std::abs(int(a.RGB[i]) - int(b.RGB[i])));
    EXPECT_LE(worst, 12);

    // A baseline file stays as it is.
    SaveBytes(EncodeTestJPEG(8, 8, Gradient(8, 8), false), dir.Path("base.jpg"));
    TFlashImage* baseline = movie.AddImage(dir.Path("base.jpg"));
    baseline->SetConvertProgressive(true);
    // A baseline file needs no conversion, so it keeps the file state.
    EXPECT_EQ(baseline->DataState(), dsJPEGFile);
}

// With an alpha plane the image becomes a DefineBitsJPEG3 whose alpha is
// compressed after the image part.
TEST(FlashImage, JPEGWithAlpha) {
    TScratchDir dir;
    const Bytes file = EncodeTestJPEG(4, 2, Gradient(4, 2), false);
    SaveBytes(file, dir.Path("a.jpg"));
    TFlashMovie movie(0, 0, 4, 2, 12, true);
    TFlashImage* image = movie.AddImage(dir.Path("a.jpg"));
    const Bytes alpha = {0, 50, 100, 150, 200, 250, 255, 1};
    // Eight alpha bytes, one for each pixel of the 4 × 2 picture. Writing them makes the image a
    // DefineBitsJPEG3 tag.
    image->AlphaData().WriteBuffer(alpha.data(), int64_t(alpha.size()));
    movie.MakeStream();
    const auto tags = SplitTags(movie.BodyStream().Bytes());
    ASSERT_EQ(tags.at(0).Code, tagDefineBitsJPEG3);
    const Bytes& b = tags[0].Body;
    // Body bytes 2 to 5 hold a little-endian 32-bit length of the JPEG part, which equals the
    // file's size. The inflated alpha starts right after that part.
    const uint32_t offset = uint32_t(b[2] | b[3] << 8 | b[4] << 16 | uint32_t(b[5]) << 24);
    EXPECT_EQ(offset, file.size());
    EXPECT_EQ(Bytes(b.begin() + 6, b.begin() + 6 + offset), file);
    EXPECT_EQ(Inflate(b, 6 + offset), alpha);
}

TEST(FlashImage, BadJPEG) {
    TScratchDir dir;
    // A file holding only SOI and EOI has no size to read. Adding it throws, and nothing is added.
    SaveBytes({0xFF, 0xD8, 0xFF, 0xD9}, dir.Path("empty.jpg"));
    TFlashMovie movie(0, 0, 4, 2, 12, true);
    EXPECT_THROW(movie.AddImage(dir.Path("empty.jpg")), EFlashError);
    EXPECT_TRUE(movie.ObjectList().empty());
    // A progressive frame header without any scan cannot be converted; the
    // image keeps the file.
    const Bytes file = {0xFF, 0xD8, 0xFF, 0xC2, 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0, 0xFF, 0xD9};
    SaveBytes(file, dir.Path("noscan.jpg"));
    // The size is read from the frame header, so the image is added with width 8, even though the
    // file cannot be decoded.
    TFlashImage* image = movie.AddImage(dir.Path("noscan.jpg"));
    EXPECT_EQ(image->Width(), 8);
    // The conversion throws EJPEGError and leaves the file state unchanged.
    EXPECT_THROW(image->SetConvertProgressive(true), EJPEGError);
    EXPECT_EQ(image->DataState(), dsJPEGFile);
    EXPECT_THROW(DecodeJPEG(file.data(), file.size()), EJPEGError);
}
