// Small builders for GIF bytes used by the GIF tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "gif/GIFImage.h"
#include "platform/Stream.h"

namespace qv::test {

using Bytes = std::vector<uint8_t>;

// Packs codes least significant bit first, each with its own width.
class TCodePacker {
public:
    void Put(uint32_t code, int width) {
        for (int i = 0; i < width; ++i) {
            if (FBit == 0) FBytes.push_back(0);
            if (code & (1u << i)) FBytes.back() |= uint8_t(1u << FBit);
            FBit = (FBit + 1) % 8;
        }
    }
    const Bytes& Data() const { return FBytes; }

private:
    Bytes FBytes;
    int FBit = 0;
};

// Data split into sub-blocks of at most blockSize bytes, plus the zero block.
inline Bytes SubBlocks(const Bytes& data, size_t blockSize = 255, bool terminator = true) {
    Bytes out;
    for (size_t i = 0; i < data.size(); i += blockSize) {
        size_t n = std::min(blockSize, data.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    if (terminator) out.push_back(0);
    return out;
}

// Codes of literal values only, each after the first adding one table
// entry: the widths follow from the count alone (9 bits up to entry 511 for
// a minimum code size of 8, and so on, 12 at most).
inline Bytes LiteralCodes(int minCodeSize, const std::vector<uint32_t>& values, bool endCode = true) {
    TCodePacker p;
    uint32_t clear = 1u << minCodeSize;
    int width = minCodeSize + 1;
    p.Put(clear, width);
    uint32_t next = clear + 2;
    for (size_t k = 0; k < values.size(); ++k) {
        p.Put(values[k], width);
        if (k > 0 && next < 4096) {
            ++next;
            if (next >= (1u << width) && width < 12) ++width;
        }
    }
    if (endCode) p.Put(clear + 1, width);
    return p.Data();
}

inline void Append(Bytes& b, std::initializer_list<uint8_t> bytes) { b.insert(b.end(), bytes); }
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void AppendWord(Bytes& b, uint16_t v) { Append(b, {uint8_t(v & 0xFF), uint8_t(v >> 8)}); }

// "GIF89a", screen descriptor and a global table of 2^bits grey entries
// (entry i = (i, i, i)); bits 0 gives no global table.
inline Bytes Header(uint16_t w, uint16_t h, int bits = 2, const char* sig = "GIF89a") {
    Bytes b(sig, sig + 6);
    AppendWord(b, w);
    AppendWord(b, h);
    Append(b, {uint8_t(bits ? 0x80 | (bits - 1) : 0), 0, 0});
    for (int i = 0; bits && i < (1 << bits); ++i) Append(b, {uint8_t(i), uint8_t(i), uint8_t(i)});
    return b;
}

inline Bytes Descriptor(uint16_t l, uint16_t t, uint16_t w, uint16_t h, uint8_t packed = 0) {
    Bytes b{0x2C};
    AppendWord(b, l);
    AppendWord(b, t);
    AppendWord(b, w);
    AppendWord(b, h);
    b.push_back(packed);
    return b;
}

inline Bytes GraphicControl(uint8_t packed, uint16_t delay, uint8_t transparent, uint8_t blockSize = 4) {
    Bytes b{0x21, 0xF9, blockSize, packed};
    AppendWord(b, delay);
    Append(b, {transparent, 0});
    return b;
}

// Minimum code size byte and sub-blocks of literal codes for the values.
inline Bytes ImageData(int minCodeSize, const std::vector<uint32_t>& values) {
    Bytes b{uint8_t(minCodeSize)};
    Append(b, SubBlocks(LiteralCodes(minCodeSize, values)));
    return b;
}

// A descriptor and image data of w x h pixels with values i % 4.
inline Bytes SimpleFrame(uint16_t l, uint16_t t, uint16_t w, uint16_t h) {
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < uint32_t(w) * h; ++i) values.push_back(i % 4);
    Bytes b = Descriptor(l, t, w, h);
    Append(b, ImageData(2, values));
    return b;
}

struct TWarning {
    TPersistent* Sender;
    std::string Message;
};

// Loads bytes into an image, collecting warnings.
struct TLoaded {
    TGIFImage Image;
    std::vector<TWarning> Warnings;
    explicit TLoaded() {
        Image.OnWarn = [this](TPersistent* sender, TGIFSeverity, const std::string& m) {
            Warnings.push_back({sender, m});
        };
    }
    void Load(const Bytes& bytes) {
        TBytesStream s(bytes.data(), int64_t(bytes.size()));
        Image.LoadFromStream(s);
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> m;
        for (const auto& w : Warnings) m.push_back(w.Message);
        return m;
    }
};

inline Bytes ReadFileBytes(const std::string& path) {
    TMemoryStream m;
    m.LoadFromFile(path);
    return m.Bytes();
}

}  // namespace qv::test
