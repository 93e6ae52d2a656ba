/*
 * Computes MD5 digests incrementally and builds "$1$" password hashes from them. TMD5 keeps a
 * four-word state, a 64-byte buffer of bytes not yet transformed and a total byte count. Update
 * feeds whole blocks to Transform. Final pads the message, returns the digest and resets, so one
 * object can hash again. MD5Crypt runs many short TMD5 passes over the password, the salt and
 * earlier digests, and encodes the last digest in kCryptAlphabet.
 */
#include "swf/SWFmd5.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#if defined(__linux__)
#include <sys/random.h>
#endif

#include "platform/Exceptions.h"

namespace qv {

// --- MD5 (RFC 1321) ----------------------------------------------------------

namespace {

// Per-round shift amounts and the sine-derived constants T[1..64].
constexpr uint8_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Every shift in kShift lies between 4 and 23, so neither shift here reaches 32.
inline uint32_t RotateLeft(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

TMD5::TMD5() { Reset(); }

void TMD5::Reset() {
    FState[0] = 0x67452301;
    FState[1] = 0xefcdab89;
    FState[2] = 0x98badcfe;
    FState[3] = 0x10325476;
    FLength = 0;
}

// One 64-byte block: sixteen little-endian words through the four rounds.
void TMD5::Transform(const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[4 * i]) | (uint32_t(block[4 * i + 1]) << 8) |
               (uint32_t(block[4 * i + 2]) << 16) | (uint32_t(block[4 * i + 3]) << 24);
    uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        switch (i / 16) {
            case 0: f = (b & c) | (~b & d); g = i; break;
            case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
            case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
            default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
        }
        const uint32_t t = d;
        d = c;
        c = b;
        b = b + RotateLeft(a + f + kSine[i] + x[g], kShift[i]);
        a = t;
    }
    FState[0] += a;
    FState[1] += b;
    FState[2] += c;
    FState[3] += d;
}

void TMD5::Update(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    // FLength % 64 is the number of bytes already waiting in FBuffer: after 70 bytes, 6 wait and
    // 58 more complete the block.
    size_t used = size_t(FLength % 64);
    FLength += size;
    if (used > 0) {
        const size_t take = std::min(size, 64 - used);
        std::memcpy(FBuffer + used, p, take);
        p += take;
        size -= take;
        used += take;
        // While the block is still short, the bytes stay buffered and no Transform runs.
        if (used < 64) return;
        Transform(FBuffer);
    }
    // Whole blocks are transformed straight from the caller's data; only a tail under 64 bytes is
    // copied.
    for (; size >= 64; p += 64, size -= 64) Transform(p);
    if (size > 0) std::memcpy(FBuffer, p, size);
}

// Padding: one 0x80 byte, zeros up to 56 mod 64, then the message length in
// bits as a 64-bit little-endian value.
TMD5Digest TMD5::Final() {
    const uint64_t bits = FLength * 8;
    static const uint8_t kPad[64] = {0x80};
    const size_t used = size_t(FLength % 64);
    // The pad brings the length to 56 mod 64. With 10 bytes used this adds 46 pad bytes; with 60
    // used it adds 60, reaching 120. It never exceeds 64 bytes, the size of kPad.
    Update(kPad, used < 56 ? 56 - used : 120 - used);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = uint8_t(bits >> (8 * i));
    Update(length, 8);
    TMD5Digest digest;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) digest[size_t(4 * i + j)] = uint8_t(FState[i] >> (8 * j));
    Reset();
    return digest;
}

TMD5Digest MD5(const void* data, size_t size) {
    TMD5 md5;
    md5.Update(data, size);
    return md5.Final();
}

TMD5Digest MD5(const std::string& text) { return MD5(text.data(), text.size()); }

std::string MD5ToHex(const TMD5Digest& digest) {
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : digest) {
        s.push_back(kHex[b >> 4]);
        s.push_back(kHex[b & 15]);
    }
    return s;
}

// --- "$1$" password hash -----------------------------------------------------

const char kCryptAlphabet[65] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

namespace {

const std::string kMagic = "$1$";

// Bytes from the operating system's secure random source.
void SecureRandomBytes(uint8_t* buffer, size_t count) {
#if defined(__linux__)
    // getrandom may return fewer bytes than asked, so the loop advances until all are filled. An
    // interrupted call is retried; any other failure raises Exception.
    while (count > 0) {
        const ssize_t n = getrandom(buffer, count, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Exception(std::string("Cannot read the system's random source: ") +
                            std::strerror(errno));
        }
        buffer += n;
        count -= size_t(n);
    }
#else
    std::random_device device;
    for (size_t i = 0; i < count; ++i) buffer[i] = uint8_t(device());
#endif
}

// Two salt characters; 64 divides 256, so the low 6 bits of a random byte
// pick each character uniformly.
std::string RandomSalt() {
    uint8_t bytes[2];
    SecureRandomBytes(bytes, 2);
    return {kCryptAlphabet[bytes[0] & 63], kCryptAlphabet[bytes[1] & 63]};
}

// Appends the low 6-bit groups of v, least significant first.
void To64(std::string& out, uint32_t v, int n) {
    // With n = 4 a 24-bit group becomes four characters; n = 2 gives 12 bits, enough for the
    // single byte in the last group.
    for (; n > 0; --n, v >>= 6) out.push_back(kCryptAlphabet[v & 63]);
}

}  // namespace

// The published MD5-crypt scheme: an initial digest of password, magic and
// salt mixed with the digest of password, salt, password; 1000 rounds that
// alternate the three inputs; the 16 bytes encoded in crypt's base-64 in
// the scheme's byte grouping.
std::string MD5Crypt(const std::string& password, const std::string& salt) {
    std::string s = salt;
    // A leading "$1$" is dropped, so a full hash string can serve as the salt. Only the next two
    // characters are kept, so "$1$abcd" gives "ab". A salt of fewer than two characters is
    // replaced by a random one.
    if (s.compare(0, kMagic.size(), kMagic) == 0) s.erase(0, kMagic.size());
    s = s.size() >= 2 ? s.substr(0, 2) : RandomSalt();

    TMD5 alt;
    alt.Update(password);
    alt.Update(s);
    alt.Update(password);
    TMD5Digest digest = alt.Final();

    TMD5 ctx;
    ctx.Update(password);
    ctx.Update(kMagic);
    ctx.Update(s);
    // The first digest is added once for each password byte, up to 16 bytes at a time: a 20-byte
    // password adds all 16 bytes, then 4.
    for (size_t left = password.size(); left > 0; left -= std::min<size_t>(left, 16))
        ctx.Update(digest.data(), std::min<size_t>(left, 16));
    // Each bit of the password length, lowest first: a zero byte for a 1,
    // the password's first character for a 0.
    for (size_t i = password.size(); i > 0; i >>= 1) {
        const char zero = 0;
        // A length of 5 (binary 101) adds a zero byte, the first character, then a zero byte. An
        // empty password adds nothing, so its data is never read.
        ctx.Update((i & 1) ? &zero : password.data(), 1);
    }
    digest = ctx.Final();

    for (int i = 0; i < 1000; ++i) {
        TMD5 round;
        // Each round hashes in a fresh context. Odd rounds start with the password and end with
        // the digest; even rounds do the reverse. The salt joins when i is not a multiple of 3,
        // and the password again when i is not a multiple of 7, so round 21 is just password then
        // digest.
        if (i & 1)
            round.Update(password);
        else
            round.Update(digest.data(), digest.size());
        if (i % 3) round.Update(s);
        if (i % 7) round.Update(password);
        if (i & 1)
            round.Update(digest.data(), digest.size());
        else
            round.Update(password);
        digest = round.Final();
    }

    const auto& f = digest;
    // The result is "$1$", two salt characters, "$" and 22 encoded characters, 28 in all.
    std::string out = kMagic + s + "$";
    To64(out, (uint32_t(f[0]) << 16) | (uint32_t(f[6]) << 8) | f[12], 4);
    To64(out, (uint32_t(f[1]) << 16) | (uint32_t(f[7]) << 8) | f[13], 4);
    To64(out, (uint32_t(f[2]) << 16) | (uint32_t(f[8]) << 8) | f[14], 4);
    To64(out, (uint32_t(f[3]) << 16) | (uint32_t(f[9]) << 8) | f[15], 4);
    To64(out, (uint32_t(f[4]) << 16) | (uint32_t(f[10]) << 8) | f[5], 4);
    To64(out, f[11], 2);
    return out;
}

}  // namespace qv
