// MD5 message digest (RFC 1321) and the MD5-based "$1$" password hash that
// a Protect tag carries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

using TMD5Digest = std::array<uint8_t, 16>;

// Incremental MD5: Update any number of times, then Final once.
class TMD5 {
public:
    TMD5();
    void Update(const void* data, size_t size);
    void Update(const std::string& text) { Update(text.data(), text.size()); }
    // Pads, appends the bit length and returns the digest; the object is
    // then reset for a new message.
    TMD5Digest Final();

private:
    void Reset();
    void Transform(const uint8_t block[64]);

    uint32_t FState[4];
    uint64_t FLength = 0;  // bytes taken in, modulo 2^64
    uint8_t FBuffer[64];
};

TMD5Digest MD5(const void* data, size_t size);
TMD5Digest MD5(const std::string& text);
// 32 lower-case hexadecimal digits.
std::string MD5ToHex(const TMD5Digest& digest);

// The 64 characters of crypt's base-64 encoding, in value order.
extern const char kCryptAlphabet[65];

// The "$1$" MD5 password hash: "$1$", the salt, "$", 22 characters.
// A leading "$1$" is removed from salt; a salt of 2 or more characters is
// cut to its first 2; a shorter one is replaced by 2 characters drawn
// uniformly from kCryptAlphabet using the operating system's secure random
// source. Password and salt are taken as bytes.
std::string MD5Crypt(const std::string& password, const std::string& salt);

}  // namespace qv
