/*
 * Checks DeflatePayload and TPayloadDeflateStream against zlib. Every output must start with a
 * zlib header whose first byte is 0x78, end with the Adler-32 of the input, and inflate back to
 * exactly that input. Synthetic inputs steer PayloadLevel, which picks a level from a sample taken
 * at the middle of the data: pseudo-random noise, 4-bit noise and pixel gradients with runs.
 * DeflatePayload with no level must match DeflatePayload at the picked level. Other tests require
 * the same bytes across threads and across any split into strips, and require that a finished
 * stream refuses further calls.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exceptions.h"
#include "swf/PayloadDeflate.h"

using namespace qv;

namespace {

using Bytes = std::vector<uint8_t>;

// A linear congruential generator that keeps the top byte of each 32-bit state. The same seed
// always gives the same bytes, so every case can be reproduced.
Bytes Noise(size_t n, uint32_t state) {
    Bytes b(n);
    for (uint8_t& v : b) {
        // Unsigned arithmetic wraps modulo 2^32.
        state = state * 1664525u + 1013904223u;
        v = uint8_t(state >> 24);
    }
    return b;
}

// Noise of 4 bits a byte: compresses to about half.
Bytes Sixteen(size_t n) {
    Bytes b = Noise(n, 11);
    for (uint8_t& v : b) v &= 0x0F;
    return b;
}

// Opaque pixels (255, R, G, B) of a gradient with runs, as the converter makes them.
Bytes Pixels(size_t count) {
    Bytes b;
    for (size_t i = 0; i < count; ++i) {
        b.push_back(255);
        // This channel steps every 64 pixels and the next one repeats with period 7, giving the
        // runs and repeats that compress well.
        b.push_back(uint8_t(i / 64));
        b.push_back(uint8_t(i % 7));
        b.push_back(0x80);
    }
    return b;
}

Bytes Inflate(const Bytes& packed, size_t size) {
    Bytes out(size + 1);  // one spare byte: a longer result shows
    uLongf n = uLongf(out.size());
    // uncompress sets n to the number of bytes produced. A stream that inflates to more than size
    // fills the spare byte or fails, so an over-long result cannot pass.
    EXPECT_EQ(uncompress(out.data(), &n, packed.data(), uLong(packed.size())), Z_OK);
    out.resize(n);
    return out;
}

// zlib stores its Adler-32 trailer big-endian in the last four bytes.
uint32_t BigEndian32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

}  // namespace

TEST(PayloadDeflate, ZlibStreamsThatInflateToTheInputAtEveryLevel) {
    struct Case {
        const char* Name;
        Bytes Data;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"one byte", {0x42}},
        {"one value repeated", Bytes(100000, 0xAB)},
        {"noise", Noise(300000, 7)},
        {"pixels", Pixels(250000)},
    };
    for (const Case& c : cases)
        for (int level : {kPayloadLevelChosen, 0, 1, 6, 9, 12}) {
            SCOPED_TRACE(std::string(c.Name) + " level " + std::to_string(level));
            const Bytes packed = DeflatePayload(c.Data.data(), c.Data.size(), level);
            ASSERT_GE(packed.size(), 6u);
            // Header: deflate with a 32 KiB window, check bits making it a multiple of 31.
            EXPECT_EQ(packed[0], 0x78);
            EXPECT_EQ((packed[0] * 256 + packed[1]) % 31, 0);
            // adler32(0, nullptr, 0) returns the initial checksum, so the expected trailer is the
            // Adler-32 of the whole input.
            EXPECT_EQ(BigEndian32(packed, packed.size() - 4),
                      uint32_t(adler32(adler32(0, nullptr, 0), c.Data.data(), uInt(c.Data.size()))));
            EXPECT_EQ(Inflate(packed, c.Data.size()), c.Data);
        }
}

// Stored for pictures whose middle does not compress, level 4 where it is
// mostly literals, 6 otherwise; the level is the one DeflatePayload takes by
// default.
TEST(PayloadDeflate, LevelFollowsTheMiddleOfThePicture) {
    auto middleNoise = [] {
        Bytes b = Pixels(100000);
        const Bytes noise = Noise(kPayloadSampleBytes, 3);
        // The noise is exactly the sample size and sits at the centre, so the middle is all noise
        // while the rest of the picture is pixels.
        std::copy(noise.begin(), noise.end(), b.begin() + ptrdiff_t((b.size() - noise.size()) / 2));
        return b;
    };
    auto edgeNoise = [] {
        Bytes b = Noise(400000, 5);
        const Bytes pixels = Pixels(50000);
        // The 200000 pixel bytes fill half of the data, including the whole middle, so the level
        // follows the middle rather than the surrounding noise.
        std::copy(pixels.begin(), pixels.end(), b.begin() + ptrdiff_t((b.size() - pixels.size()) / 2));
        return b;
    };
    struct Case {
        const char* Name;
        Bytes Data;
        int Level;
    };
    const std::vector<Case> cases = {
        {"noise", Noise(300000, 7), kPayloadStoredLevel},
        {"noise of 16 values", Sixteen(300000), kPayloadLiteralLevel},
        {"pixels", Pixels(250000), kPayloadDeflateLevel},
        {"noise smaller than the sample", Noise(kPayloadSampleBytes - 1, 9), kPayloadDeflateLevel},
        {"noise in the middle", middleNoise(), kPayloadStoredLevel},
        {"noise around pixels in the middle", edgeNoise(), kPayloadDeflateLevel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(PayloadLevel(c.Data.data(), c.Data.size()), c.Level);
        // Output at the default level must equal output at the level PayloadLevel picked.
        EXPECT_EQ(DeflatePayload(c.Data.data(), c.Data.size()),
                  DeflatePayload(c.Data.data(), c.Data.size(), c.Level));
    }
}

TEST(PayloadDeflate, SameInputSameBytesOnAnyThread) {
    const Bytes data = Pixels(200000);
    const Bytes first = DeflatePayload(data.data(), data.size());
    Bytes other;
    // A second thread must produce the same bytes as the first, so no per-thread state can change
    // the output.
    std::thread t([&] { other = DeflatePayload(data.data(), data.size()); });
    t.join();
    EXPECT_EQ(other, first);
}

// Strips appended in any split make one zlib stream of their concatenation;
// the same split gives the same bytes on any thread.
TEST(PayloadDeflate, StreamOfStrips) {
    const Bytes data = Pixels(300000);
    struct Case {
        const char* Name;
        std::vector<size_t> Strips;  // sizes; the last takes the rest
    };
    const std::vector<Case> cases = {
        {"nothing", {}},
        {"one strip", {data.size()}},
        {"single bytes, then the rest", {1, 1, 1, 0}},
        {"odd strips", {4001, 65537, 3, 0}},
        {"strips larger than the output step", {700000, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto run = [&] {
            TPayloadDeflateStream z;
            size_t at = 0;
            for (size_t i = 0; i < c.Strips.size(); ++i) {
                // The last size is ignored and that strip takes whatever is left. With {4001,
                // 65537, 3, 0}, the last strip is 1200000 − 69541 = 1130459 bytes. An empty list
                // appends nothing and checks the stream of empty input.
                const size_t n = i + 1 == c.Strips.size() ? data.size() - at : std::min(c.Strips[i], data.size() - at);
                z.Append(data.data() + at, n);
                at += n;
            }
            return std::make_pair(z.Finish(), at);
        };
        // taken is the number of bytes appended, which is 0 for the "nothing" case and 1200000 for
        // every other case.
        const auto [packed, taken] = run();
        const Bytes input(data.begin(), data.begin() + ptrdiff_t(taken));
        ASSERT_GE(packed.size(), 6u);
        EXPECT_EQ(packed[0], 0x78);
        EXPECT_EQ((packed[0] * 256 + packed[1]) % 31, 0);
        EXPECT_EQ(BigEndian32(packed, packed.size() - 4),
                  uint32_t(adler32(adler32(0, nullptr, 0), input.data(), uInt(input.size()))));
        EXPECT_EQ(Inflate(packed, input.size()), input);
        Bytes other;
        std::thread t([&] { other = run().first; });
        t.join();
        EXPECT_EQ(other, packed);
    }
}

TEST(PayloadDeflate, NothingAppendedAfterTheEnd) {
    TPayloadDeflateStream z;
    const uint8_t byte = 1;
    z.Append(&byte, 1);
    z.Finish();
    // After Finish, both Append and a second Finish throw EStreamError.
    EXPECT_THROW(z.Append(&byte, 1), EStreamError);
    EXPECT_THROW(z.Finish(), EStreamError);
}
