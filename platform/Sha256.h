// SHA-256 (FIPS 180-4): a digest strong enough to stand for content, e.g. to
// recognise a picture seen before without keeping its pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

using TSha256Digest = std::array<uint8_t, 32>;

class TSha256 {
public:
    TSha256();
    void Update(const void* data, size_t size);
    // The digest of everything given; the object is then spent.
    TSha256Digest Finish();

private:
    void Block(const uint8_t* block);

    std::array<uint32_t, 8> FState;
    std::array<uint8_t, 64> FBuffer{};
    size_t FBuffered = 0;
    uint64_t FLength = 0;  // bytes given
};

TSha256Digest Sha256(const void* data, size_t size);

}  // namespace qv
