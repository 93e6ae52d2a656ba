#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "MovieTestSupport.h"
#include "movie/FlashMovie.h"
#include "movie/LosslessPayload.h"
#include "platform/WorkerPool.h"

using namespace qv;
using namespace qv::test;

namespace {

// Fills every stored byte of the picture, padding included, with noise.
void FillNoise(TBMPReader& r, uint32_t state) {
    for (int32_t y = 0; y < r.Height(); ++y) {
        uint8_t* row = r.DisplayRow(y);
        for (int32_t i = 0; i < r.RowBytes(); ++i) {
            state = state * 1664525u + 1013904223u;
            row[i] = uint8_t(state >> 24);
        }
    }
}

void SetFourthBytes(TBMPReader& r, int32_t fromRow, uint8_t value) {
    for (int32_t y = fromRow; y < r.Height(); ++y)
        for (int32_t x = 0; x < r.Width(); ++x) r.DisplayRow(y)[4 * x + 3] = value;
}

struct TPictureCase {
    const char* Name;
    int32_t Width, Height;
    uint8_t Bits;
    uint8_t RedBits = 0, GreenBits = 0, BlueBits = 0;
    // Changes the picture (after the noise) or the image before the layout is taken.
    void (*Prepare)(TBMPReader&) = nullptr;
    void (*Adjust)(TFlashImage&) = nullptr;
};

const std::vector<TPictureCase>& PictureCases() {
    static const std::vector<TPictureCase> cases = {
        {"24-bit, odd width", 7, 33, 24},
        {"24-bit, one row", 1001, 1, 24},
        {"24-bit, one column", 1, 50, 24},
        {"32-bit, alpha set in the last row only", 5, 40, 32, 0, 0, 0,
         [](TBMPReader& r) {
             SetFourthBytes(r, 0, 0);
             SetFourthBytes(r, 39, 77);
         }},
        {"32-bit, no alpha set", 9, 20, 32, 0, 0, 0, [](TBMPReader& r) { SetFourthBytes(r, 0, 0); }},
        {"32-bit, no alpha set, alpha used", 9, 20, 32, 0, 0, 0, [](TBMPReader& r) { SetFourthBytes(r, 0, 0); },
         [](TFlashImage& i) { i.SetAlphaAlwaysUsed(true); }},
        {"32-bit, 10-10-10 channels", 3, 30, 32, 10, 10, 10},
        {"16-bit, 5-6-5, odd width", 7, 17, 16, 5, 6, 5},
        {"16-bit, 5-5-5, one row", 301, 1, 16, 5, 5, 5},
        {"8-bit, odd width", 13, 21, 8},
        {"8-bit, a transparent index", 13, 21, 8, 0, 0, 0, nullptr,
         [](TFlashImage& i) { i.SetAlphaIndex(0, 0); }},
        {"4-bit, odd width", 5, 9, 4},
        {"1-bit, odd width", 11, 9, 1},
    };
    return cases;
}

TBMPReader MakeCasePicture(const TPictureCase& c) {
    TBMPReader r;
    if (c.RedBits) r.SetFormat(c.Width, c.Height, c.Bits, c.RedBits, c.GreenBits, c.BlueBits);
    else r = MakePicture(c.Width, c.Height, c.Bits);
    if (c.Bits <= 8)
        for (int i = 0; i < 256; ++i) r.Palette()[i] = TRGBQuad{uint8_t(i), uint8_t(3 * i), uint8_t(7 * i), 0};
    FillNoise(r, uint32_t(c.Width * 31 + c.Height));
    if (c.Prepare) c.Prepare(r);
    return r;
}

// One zlib stream that ends with the bytes, inflated.
Bytes Inflated(const Bytes& packed) {
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = uInt(packed.size());
    Bytes out;
    uint8_t buffer[65536];
    int rc = Z_OK;
    do {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    } while (rc == Z_OK);
    EXPECT_EQ(rc, Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the stream";
    inflateEnd(&z);
    return out;
}

}  // namespace

// Laid out and compressed in strips, a payload inflates to the same bytes as
// the whole layout, and is the one-piece compression when it fits one strip.
TEST(LosslessPayload, StripsInflateToTheWholeLayout) {
    for (const TPictureCase& c : PictureCases()) {
        SCOPED_TRACE(c.Name);
        TFlashMovie movie(0, 0, 20, 20, 12, true);
        TFlashImage& image = *movie.AddImageFromBMP(MakeCasePicture(c));
        if (c.Adjust) c.Adjust(image);
        const TLosslessLayout layout = image.Layout();
        const Bytes whole = LosslessPayload(image.Reader(), layout);
        ASSERT_EQ(whole.size(), LosslessTableBytes(layout) + LosslessRowBytes(layout) * layout.Height);
        // 1 byte: a strip of one row, shorter than the row; then strips of a
        // few rows, and one strip for everything.
        for (size_t strip : {size_t(1), size_t(64), size_t(1000), whole.size() - 1, whole.size()}) {
            SCOPED_TRACE(strip);
            const Bytes packed = CompressLosslessPayload(image.Reader(), layout, strip);
            EXPECT_EQ(packed.at(0), 0x78);
            EXPECT_EQ(Inflated(packed), whole);
            if (strip >= whole.size()) {
                EXPECT_EQ(packed, DeflatePayload(whole.data(), whole.size()));
            }
        }
    }
}

// The strips of a payload depend on its size only: the same picture gives the
// same bytes on any thread.
TEST(LosslessPayload, StripsGiveTheSameBytesOnAnyThread) {
    const TPictureCase& c = PictureCases().front();
    TFlashMovie movie(0, 0, 20, 20, 12, true);
    TFlashImage& image = *movie.AddImageFromBMP(MakeCasePicture(c));
    const TLosslessLayout layout = image.Layout();
    const Bytes first = CompressLosslessPayload(image.Reader(), layout, 100);
    Bytes other;
    std::thread t([&] { other = CompressLosslessPayload(image.Reader(), layout, 100); });
    t.join();
    EXPECT_EQ(other, first);
}

// A picture whose payload is longer than one strip, through the image: early
// on a pool or late when the movie is written, the same tag, and its payload
// is the whole layout.
TEST(LosslessPayload, LargePictureThroughTheImage) {
    const int32_t w = 1031, h = int32_t(kPayloadStripBytes / (1031 * 4)) + 3;
    TBMPReader r = MakePicture(w, h, 24);
    FillNoise(r, 5);
    // Runs, so that the stream has matches across strip boundaries.
    for (int32_t y = 0; y < h; y += 2) std::fill_n(r.DisplayRow(y), w * 3, uint8_t(y));
    TFlashMovie late(0, 0, w, h, 12, true);
    TFlashImage& lateImage = *late.AddImageFromBMP(r);
    const Bytes expected = LosslessPayload(lateImage.Reader(), lateImage.Layout());
    ASSERT_GT(expected.size(), kPayloadStripBytes);
    const Bytes latePayload = lateImage.PayloadBytes();
    EXPECT_EQ(Inflated(latePayload), expected);
    TFlashMovie early(0, 0, w, h, 12, true);
    TFlashImage& earlyImage = *early.AddImageFromBMP(r);
    {
        TWorkerPool pool(2);
        earlyImage.CompressPayload(&pool);
        EXPECT_FALSE(earlyImage.HasReader());
    }
    EXPECT_EQ(earlyImage.PayloadBytes(), latePayload);
}

TEST(LosslessPayload, LayoutWithoutFormat) {
    const TBMPReader r = MakePicture(2, 2, 24);
    TLosslessLayout layout;
    layout.Width = layout.Height = layout.PaddedWidth = 2;
    EXPECT_THROW(LosslessPayload(r, layout), EFlashError);
    EXPECT_THROW(CompressLosslessPayload(r, layout, 1), EFlashError);
}
