// SHA-256 (FIPS 180-4): a digest strong enough to stand for content, e.g. to
// recognise a picture seen before without keeping its pixels. Computed by
// OpenSSL's libcrypto, which uses the processor's SHA instructions where
// there are some (about five times our own loop's speed).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv {

using TSha256Digest = std::array<uint8_t, 32>;

class TSha256 {
public:
    // Raises EOutOfMemory when libcrypto cannot start or take a digest.
    TSha256();
    ~TSha256();
    TSha256(const TSha256&) = delete;
    TSha256& operator=(const TSha256&) = delete;

    void Update(const void* data, size_t size);
    // The digest of everything given; the object is then spent.
    TSha256Digest Finish();

private:
    struct TContext;
    std::unique_ptr<TContext> FContext;
};

TSha256Digest Sha256(const void* data, size_t size);

}  // namespace qv
