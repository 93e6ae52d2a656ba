// The one bounds-checked way of taking bytes out of a file's data.
//
// Every parser reads through a TByteReader over a span of bytes. Each read
// checks what is left first; running past the end raises EReadError naming
// the unit being read. A length-prefixed unit is read inside its own
// sub-reader (Sub), so it can never run past its own end.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

namespace qv {

class TByteReader {
public:
    TByteReader(const uint8_t* data, size_t size, std::string unit = "data")
        : FData(data), FSize(size), FUnit(std::move(unit)) {}
    explicit TByteReader(const std::vector<uint8_t>& bytes, std::string unit = "data")
        : TByteReader(bytes.data(), bytes.size(), std::move(unit)) {}

    size_t Position() const { return FPos; }
    size_t Size() const { return FSize; }
    size_t Remaining() const { return FSize - FPos; }
    bool AtEnd() const { return FPos >= FSize; }
    const std::string& Unit() const { return FUnit; }
    const uint8_t* Data() const { return FData; }

    void Seek(size_t position) {
        if (position > FSize) Fail();
        FPos = position;
    }
    void Skip(size_t count) { Need(count); FPos += count; }

    uint8_t U8() { Need(1); return FData[FPos++]; }
    uint16_t U16LE() {
        Need(2);
        uint16_t v = uint16_t(FData[FPos] | (FData[FPos + 1] << 8));
        FPos += 2;
        return v;
    }
    uint32_t U32LE() {
        Need(4);
        uint32_t v = uint32_t(FData[FPos]) | (uint32_t(FData[FPos + 1]) << 8) |
                     (uint32_t(FData[FPos + 2]) << 16) | (uint32_t(FData[FPos + 3]) << 24);
        FPos += 4;
        return v;
    }
    uint16_t U16BE() {
        Need(2);
        uint16_t v = uint16_t((FData[FPos] << 8) | FData[FPos + 1]);
        FPos += 2;
        return v;
    }
    uint32_t U32BE() {
        Need(4);
        uint32_t v = (uint32_t(FData[FPos]) << 24) | (uint32_t(FData[FPos + 1]) << 16) |
                     (uint32_t(FData[FPos + 2]) << 8) | uint32_t(FData[FPos + 3]);
        FPos += 4;
        return v;
    }
    int32_t I32LE() { return int32_t(U32LE()); }
    int16_t I16LE() { return int16_t(U16LE()); }

    void Bytes(void* dest, size_t count) {
        Need(count);
        if (count) std::memcpy(dest, FData + FPos, count);
        FPos += count;
    }
    std::vector<uint8_t> Bytes(size_t count) {
        Need(count);
        std::vector<uint8_t> v(FData + FPos, FData + FPos + count);
        FPos += count;
        return v;
    }
    // Pointer to the next count bytes, which are consumed.
    const uint8_t* Take(size_t count) {
        Need(count);
        const uint8_t* p = FData + FPos;
        FPos += count;
        return p;
    }
    uint8_t Peek(size_t offset = 0) const {
        if (offset >= Remaining()) Fail();
        return FData[FPos + offset];
    }

    // A reader over the next count bytes, which are consumed here.
    TByteReader Sub(size_t count, std::string unit) {
        const uint8_t* p = Take(count);
        return TByteReader(p, count, std::move(unit));
    }

    void Need(size_t count) const {
        if (count > Remaining()) Fail();
    }

private:
    [[noreturn]] void Fail() const { throw EReadError("Unexpected end of " + FUnit); }

    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
    std::string FUnit;
};

}  // namespace qv
