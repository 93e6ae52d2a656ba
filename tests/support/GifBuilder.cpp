/*
 * Writes GIF89a byte streams from a plan for tests. The stream is a header with the canvas size
 * and optional global colour table, an optional looping block, then each frame, then a closing
 * byte. Each frame has an optional control block, an image descriptor with an optional local
 * table, and LZW-coded pixels. Colour tables are padded to a power-of-two count of entries.
 * SolidFrame and WriteGif build on BuildGif for one-colour frames and files.
 */
#include "tests/support/GifBuilder.h"

#include "gif/GIFLZW.h"
#include "platform/Stream.h"

namespace qv::test {

namespace {

// Little-endian, low byte first, as every 16-bit GIF field is stored.
void Word(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v & 0xFF));
    b.push_back(uint8_t(v >> 8));
}

// Bits of the table size field and the padded table itself.
int TableBits(size_t count) {
    // Picks the smallest power of two that is at least count, minimum 2 entries: 3 colours give 2
    // bits (4 entries), 256 give 8, and 0 or 1 give 1.
    int bits = 1;
    while ((size_t(1) << bits) < count) ++bits;
    return bits;
}

void Table(std::vector<uint8_t>& b, const std::vector<TColor>& map) {
    const size_t size = size_t(1) << TableBits(map.size());
    for (size_t i = 0; i < size; ++i) {
        // Padding entries beyond the map are written as colour 0.
        TColor c = i < map.size() ? map[i] : 0;
        b.push_back(GetRValue(c));
        b.push_back(GetGValue(c));
        b.push_back(GetBValue(c));
    }
}

}  // namespace

std::vector<uint8_t> BuildGif(const TGifPlan& plan) {
    std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a'};
    Word(b, plan.Width);
    Word(b, plan.Height);
    // The low three bits carry TableBits - 1, so a table of 2^bits entries follows the header.
    b.push_back(plan.GlobalMap.empty() ? 0 : uint8_t(0x80 | 0x70 | (TableBits(plan.GlobalMap.size()) - 1)));
    b.push_back(plan.Background);
    b.push_back(0);  // aspect ratio
    if (!plan.GlobalMap.empty()) Table(b, plan.GlobalMap);
    if (plan.Loop) {
        const char ident[] = "NETSCAPE2.0";
        b.insert(b.end(), {0x21, 0xFF, 11});
        b.insert(b.end(), ident, ident + 11);
        b.insert(b.end(), {3, 1});
        Word(b, plan.LoopCount);
        b.push_back(0);
    }
    for (const TGifFramePlan& f : plan.Frames) {
        if (f.Control) {
            b.insert(b.end(), {0x21, 0xF9, 4});
            // Disposal is masked to three bits, and the low bit marks a transparent index, which
            // is written as 0 when there is none.
            b.push_back(uint8_t((f.Disposal & 7) << 2 | (f.Transparent >= 0 ? 1 : 0)));
            Word(b, f.Delay);
            b.push_back(uint8_t(f.Transparent >= 0 ? f.Transparent : 0));
            b.push_back(0);
        }
        b.push_back(0x2C);
        Word(b, f.Left);
        Word(b, f.Top);
        Word(b, f.Width);
        Word(b, f.Height);
        uint8_t packed = f.Interlaced ? 0x40 : 0;
        if (!f.LocalMap.empty()) packed |= uint8_t(0x80 | (TableBits(f.LocalMap.size()) - 1));
        b.push_back(packed);
        if (!f.LocalMap.empty()) Table(b, f.LocalMap);
        TMemoryStream data;
        EncodeLZW(data, f.Pixels.data(), f.Width, f.Height, f.Interlaced, 8);
        b.insert(b.end(), data.Bytes().begin(), data.Bytes().end());
    }
    b.push_back(0x3B);
    return b;
}

void WriteGif(const std::string& fileName, const TGifPlan& plan) {
    std::vector<uint8_t> bytes = BuildGif(plan);
    TFileStream f(fileName, TFileMode::fmCreate);
    f.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

TGifFramePlan SolidFrame(uint16_t left, uint16_t top, uint16_t width, uint16_t height, uint8_t index) {
    TGifFramePlan f;
    f.Left = left;
    f.Top = top;
    f.Width = width;
    f.Height = height;
    // Widening to size_t before multiplying keeps width * height from overflowing int.
    f.Pixels.assign(size_t(width) * height, index);
    return f;
}

}  // namespace qv::test
