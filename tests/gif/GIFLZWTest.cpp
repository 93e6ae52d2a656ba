// The LZW decoder on hand-built code streams, the encoder by round trip, and
// the decoder inside frame reading (fill value, interlacing).
#include <gtest/gtest.h>

#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/GIFLZW.h"
#include "tests/gif/GIFTestSupport.h"

using namespace qv;
using namespace qv::test;

namespace {

struct Decoded {
    TLZWResult result;
    Bytes pixels;
    std::vector<std::string> warnings;
    int64_t position;
};

Decoded Decode(const Bytes& data, uint32_t w, uint32_t h, bool interlaced = false, uint8_t fill = 0xEE) {
    Decoded d;
    d.pixels.assign(size_t(w) * h, fill);
    TBytesStream s(data.data(), int64_t(data.size()));
    d.result = DecodeLZW(s, d.pixels.data(), w, h, interlaced,
                         [&](const std::string& m) { d.warnings.push_back(m); });
    d.position = s.Position();
    return d;
}

Bytes WithCodeSize(int minCodeSize, const Bytes& blocks) {
    Bytes b{uint8_t(minCodeSize)};
    Append(b, blocks);
    return b;
}

std::string DecodeError(const Bytes& data, uint32_t w, uint32_t h) {
    try {
        Decode(data, w, h);
    } catch (const GIFException& e) {
        return e.Message();
    }
    return "";
}

const std::vector<uint32_t> kTen{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

}  // namespace

TEST(GIFLZW, TenLiteralsWithAndWithoutEndCode) {
    struct Case {
        const char* name;
        bool endCode;
    } cases[] = {{"with end code", true}, {"without end code", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = WithCodeSize(4, SubBlocks(LiteralCodes(4, kTen, c.endCode)));
        size_t end = data.size();
        data.push_back(0x3B);  // what follows the image data
        Decoded d = Decode(data, 10, 1);
        EXPECT_EQ(d.pixels, Bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        EXPECT_EQ(d.result, TLZWResult::lzwComplete);
        EXPECT_EQ(d.position, int64_t(end));  // after the zero-length block
        EXPECT_TRUE(d.warnings.empty());
    }
}

TEST(GIFLZW, EarlyEndsKeepTheFillValue) {
    // Minimum code size 3: clear and five literals take 24 bits, 3 bytes.
    const std::vector<uint32_t> five{1, 2, 3, 1, 2};
    const std::string underRun = "Decoder bit buffer under-run";
    struct Case {
        const char* name;
        Bytes data;
        TLZWResult result;
        std::vector<std::string> warnings;
        int decoded;
    } cases[] = {
        {"end code after five", WithCodeSize(3, SubBlocks(LiteralCodes(3, five, true))),
         TLZWResult::lzwEndCode, {}, 5},
        {"end code at the end of a sub-block", WithCodeSize(2, SubBlocks(LiteralCodes(2, five, true))),
         TLZWResult::lzwEndCode, {}, 5},
        // The last code ends exactly at the sub-block's end, so the zero
        // block is read with it; the next read and the closing read both
        // find the bits exhausted.
        {"zero block after five", WithCodeSize(3, SubBlocks(LiteralCodes(3, five, false))),
         TLZWResult::lzwDataEnded, {underRun, underRun}, 5},
        // A code ending exactly at the sub-block's end first asks for the
        // next size byte; without one that code is lost.
        {"stream ends after five", WithCodeSize(3, SubBlocks(LiteralCodes(3, five, false), 255, false)),
         TLZWResult::lzwDataEnded, {}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = Decode(c.data, 10, 1, false, 7);
        Bytes expected(10, 7);
        for (int i = 0; i < c.decoded; ++i) expected[size_t(i)] = uint8_t(five[size_t(i)]);
        EXPECT_EQ(d.pixels, expected);
        EXPECT_EQ(d.result, c.result);
        EXPECT_EQ(d.warnings, c.warnings);
        EXPECT_EQ(d.position, int64_t(c.data.size()));
    }
}

// Minimum code size 2 (3-bit codes): one sub-block 0x0C holds the clear
// code and literal 1 (bits 0-5); the next code is cut off after 2 bits by
// the zero-length block. It is taken from the window (its missing bit from
// the byte there, 0x0C's bit 0): literal 0. The remaining pixels keep the
// fill value 3, and the reads after it find the bits exhausted.
TEST(GIFLZW, CodeCutOffByTheZeroBlock) {
    const Bytes data{2, 1, 0x0C, 0};
    Decoded d = Decode(data, 4, 1, false, 3);
    EXPECT_EQ(d.pixels, Bytes({1, 0, 3, 3}));
    EXPECT_EQ(d.result, TLZWResult::lzwDataEnded);
    EXPECT_EQ(d.warnings, std::vector<std::string>(2, "Decoder bit buffer under-run"));
    EXPECT_EQ(d.position, int64_t(data.size()));
}

TEST(GIFLZW, NoCodeSizeByte) {
    Decoded d = Decode(Bytes{}, 3, 1, false, 5);
    EXPECT_EQ(d.result, TLZWResult::lzwNoCodeSize);
    EXPECT_EQ(d.pixels, Bytes({5, 5, 5}));
    EXPECT_TRUE(d.warnings.empty());
}

TEST(GIFLZW, InterlacedRowOrder) {
    // One pixel per row: value k lands on the k-th row of the pass order.
    Decoded d = Decode(WithCodeSize(4, SubBlocks(LiteralCodes(4, kTen))), 1, 10, true);
    const uint8_t rowOfValue[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    for (uint8_t v = 0; v < 10; ++v) EXPECT_EQ(d.pixels[rowOfValue[v]], v) << int(v);

    Decoded one = Decode(WithCodeSize(2, SubBlocks(LiteralCodes(2, {1, 2, 3}))), 3, 1, true);
    EXPECT_EQ(one.pixels, Bytes({1, 2, 3}));
    EXPECT_EQ(one.result, TLZWResult::lzwComplete);

    // 3 rows: passes give rows 0, 2, 1.
    Decoded three = Decode(WithCodeSize(2, SubBlocks(LiteralCodes(2, {1, 2, 3}))), 1, 3, true);
    EXPECT_EQ(three.pixels, Bytes({1, 3, 2}));
}

TEST(GIFLZW, CodeEqualToNextCode) {
    // Minimum code size 2: clear 4, end 5, first free entry 6. After the
    // literal 1, code 6 is the entry being made: "1" + its first value.
    TCodePacker p;
    p.Put(4, 3);
    p.Put(1, 3);
    p.Put(6, 3);
    p.Put(5, 3);
    Decoded d = Decode(WithCodeSize(2, SubBlocks(p.Data())), 3, 1);
    EXPECT_EQ(d.pixels, Bytes({1, 1, 1}));
    EXPECT_EQ(d.result, TLZWResult::lzwComplete);

    // Strings built on earlier entries: 1 2 then 6 ("1 2") and 7 ("2 1").
    // Entry 7 is made while reading code 6, which widens codes to 4 bits.
    TCodePacker q;
    for (uint32_t code : {4u, 1u, 2u, 6u}) q.Put(code, 3);
    q.Put(7, 4);
    q.Put(5, 4);
    Decoded e = Decode(WithCodeSize(2, SubBlocks(q.Data())), 6, 1);
    EXPECT_EQ(e.pixels, Bytes({1, 2, 1, 2, 2, 1}));
}

TEST(GIFLZW, FullTableWithLateClear) {
    // 5000 literals fill the table (12-bit codes from entry 2048 on), then
    // a clear code at 12 bits and three literals at 9 bits again.
    std::vector<uint32_t> values;
    for (int i = 0; i < 5000; ++i) values.push_back(uint32_t((i * 7) % 256));
    Bytes codes = LiteralCodes(8, values, false);
    TCodePacker tail;
    // The packer above ended at some bit; re-pack everything in one go.
    TCodePacker p;
    {
        int width = 9;
        uint32_t next = 258;
        p.Put(256, width);
        for (size_t k = 0; k < values.size(); ++k) {
            p.Put(values[k], width);
            if (k > 0 && next < 4096) {
                ++next;
                if (next >= (1u << width) && width < 12) ++width;
            }
        }
        EXPECT_EQ(width, 12);
        EXPECT_EQ(next, 4096u);
        p.Put(256, 12);
        for (uint32_t v : {10u, 20u, 30u}) p.Put(v, 9);
        p.Put(257, 9);
    }
    EXPECT_GT(p.Data().size(), codes.size());
    Decoded d = Decode(WithCodeSize(8, SubBlocks(p.Data())), 5003, 1);
    ASSERT_EQ(d.result, TLZWResult::lzwComplete);
    for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(d.pixels[i], values[i]) << i;
    EXPECT_EQ(d.pixels[5000], 10);
    EXPECT_EQ(d.pixels[5001], 20);
    EXPECT_EQ(d.pixels[5002], 30);
    EXPECT_TRUE(d.warnings.empty());
}

TEST(GIFLZW, SubBlockSizes) {
    std::vector<uint32_t> values;
    for (int i = 0; i < 40; ++i) values.push_back(uint32_t(i * 5));
    Bytes codes = LiteralCodes(8, values);
    // Codes of 9 bits across 1-byte sub-blocks span two boundaries.
    for (size_t blockSize : {1u, 2u, 3u, 7u, 255u}) {
        SCOPED_TRACE(blockSize);
        Decoded d = Decode(WithCodeSize(8, SubBlocks(codes, blockSize)), 40, 1);
        EXPECT_EQ(d.result, TLZWResult::lzwComplete);
        for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(d.pixels[i], values[i]) << i;
        EXPECT_TRUE(d.warnings.empty());
    }
}

TEST(GIFLZW, ShortSubBlockUsesWhatIsThere) {
    std::vector<uint32_t> values;
    for (int i = 0; i < 40; ++i) values.push_back(uint32_t(i));
    Bytes codes = LiteralCodes(8, values, false);  // 41 codes of 9 bits: 47 bytes
    codes.resize(50, 0);
    Bytes data{8, 200};
    Append(data, codes);
    Decoded d = Decode(data, 40, 1);
    for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(d.pixels[i], values[i]) << i;
    ASSERT_FALSE(d.warnings.empty());
    EXPECT_EQ(d.warnings[0], "Premature end of data");
    EXPECT_EQ(d.position, int64_t(data.size()));
}

TEST(GIFLZW, RefusedAndCorruptData) {
    // Minimum code size 2: entry 6 gets prefix 7 and entry 7 prefix 6, so
    // code 6 then loops between them.
    TCodePacker loop;
    loop.Put(4, 3);
    loop.Put(7, 3);
    loop.Put(6, 3);
    loop.Put(7, 3);
    loop.Put(6, 4);
    // Entry 7 made with prefix 7 (the previous code was 7 while 6 was made).
    TCodePacker self;
    self.Put(4, 3);
    self.Put(1, 3);
    self.Put(7, 3);
    self.Put(1, 3);
    self.Put(7, 4);
    struct Case {
        const char* name;
        Bytes data;
        std::string error;
    } cases[] = {
        {"code size 12", WithCodeSize(12, SubBlocks(Bytes{0xFF, 0xFF})), "GIF 数据无效"},
        {"code size 255", WithCodeSize(255, SubBlocks(Bytes{0xFF, 0xFF})), "GIF 数据无效"},
        {"prefix chain loop", WithCodeSize(2, SubBlocks(loop.Data())), "Circular decoder table entry"},
        {"prefix is itself", WithCodeSize(2, SubBlocks(self.Data())), "Circular decoder table entry"},
        {"code size 11 is taken", WithCodeSize(11, SubBlocks(LiteralCodes(11, {5, 6}))), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeError(c.data, 100, 1), c.error);
    }
}

TEST(GIFLZW, EncoderRoundTrip) {
    struct Case {
        const char* name;
        uint32_t w, h;
        int minCodeSize;
        bool interlaced;
        std::function<uint8_t(uint32_t)> pixel;
    } cases[] = {
        {"single pixel", 1, 1, 2, false, [](uint32_t) { return uint8_t(3); }},
        {"flat", 300, 200, 2, false, [](uint32_t) { return uint8_t(0); }},
        {"gradient", 256, 64, 8, false, [](uint32_t i) { return uint8_t(i % 256); }},
        {"noise fills the table", 512, 512, 8, false,
         [](uint32_t i) { return uint8_t((i * 2654435761u) >> 24); }},
        {"interlaced", 17, 23, 4, true, [](uint32_t i) { return uint8_t((i / 17) % 16); }},
        {"two colours", 97, 13, 2, false, [](uint32_t i) { return uint8_t((i / 3) % 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes pixels(size_t(c.w) * c.h);
        for (uint32_t i = 0; i < pixels.size(); ++i) pixels[i] = c.pixel(i);
        TMemoryStream out;
        EncodeLZW(out, pixels.data(), c.w, c.h, c.interlaced, c.minCodeSize);
        Decoded d = Decode(out.Bytes(), c.w, c.h, c.interlaced);
        EXPECT_EQ(d.result, TLZWResult::lzwComplete);
        EXPECT_EQ(d.pixels, pixels);
        EXPECT_EQ(d.position, out.Size());  // end code and zero block consumed
        EXPECT_TRUE(d.warnings.empty());
    }
}

// --- inside frame reading ------------------------------------------------------

TEST(GIFLZWFrame, FillValueIsTheTransparentIndexOfAPrecedingGCE) {
    struct Case {
        const char* name;
        Bytes gce;
        uint8_t fill;
    } cases[] = {
        {"no extension", {}, 0},
        {"transparent index 3", GraphicControl(0x01, 0, 3), 3},
        {"index without the flag", GraphicControl(0x00, 0, 3), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = Header(10, 1);
        Append(b, c.gce);
        Append(b, Descriptor(0, 0, 10, 1));
        Append(b, ImageData(2, {1, 2, 1, 2, 1}));
        b.push_back(0x3B);
        TLoaded l;
        l.Load(b);
        TGIFSubImage* f = l.Image.SubImages().SubImage(0);
        EXPECT_EQ(Bytes(f->PixelData(), f->PixelData() + 10),
                  Bytes({1, 2, 1, 2, 1, c.fill, c.fill, c.fill, c.fill, c.fill}));
        EXPECT_TRUE(l.Warnings.empty());
    }
}

TEST(GIFLZWFrame, StreamEndingAfterTheDescriptor) {
    Bytes b = Header(3, 2);
    Append(b, GraphicControl(0x01, 0, 2));
    Append(b, Descriptor(0, 0, 3, 2));
    TLoaded l;
    l.Load(b);
    ASSERT_EQ(l.Image.SubImages().Count(), 1);
    TGIFSubImage* f = l.Image.SubImages().SubImage(0);
    EXPECT_EQ(Bytes(f->PixelData(), f->PixelData() + 6), Bytes(6, 2));
    EXPECT_TRUE(l.Warnings.empty());
}

TEST(GIFLZWFrame, EarlyEndCodeLeavesTheNextFrameAlone) {
    // The end code comes mid sub-block after 5 of 10 pixels; the second
    // frame must still be read from the bytes that follow.
    Bytes b = Header(10, 1);
    Append(b, Descriptor(0, 0, 10, 1));
    Append(b, ImageData(3, {1, 2, 3, 1, 2}));
    Append(b, SimpleFrame(0, 0, 2, 1));
    b.push_back(0x3B);
    TLoaded l;
    l.Load(b);
    ASSERT_EQ(l.Image.SubImages().Count(), 2);
    EXPECT_EQ(l.Image.SubImages().SubImage(1)->Width(), 2);
    EXPECT_EQ(l.Image.SubImages().SubImage(1)->PixelAt(1, 0), 1);
    EXPECT_TRUE(l.Warnings.empty());
}
