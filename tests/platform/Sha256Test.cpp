#include "platform/Sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace qv {
namespace {

std::string Hex(const TSha256Digest& d) {
    std::string s;
    char buf[3];
    for (uint8_t b : d) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        s += buf;
    }
    return s;
}

struct TVector {
    std::string Message;
    const char* Digest;
};

// Digests published with FIPS 180-4 and in its example files.
TEST(Sha256Test, KnownDigests) {
    const TVector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const TVector& v : vectors)
        EXPECT_EQ(Hex(Sha256(v.Message.data(), v.Message.size())), v.Digest) << v.Message.size() << " bytes";
}

// Pieces of any size give the digest of the whole, across block and padding
// boundaries (55, 56 and 64 bytes are the edges of the last block).
TEST(Sha256Test, PiecesGiveTheDigestOfTheWhole) {
    std::string message;
    for (int i = 0; i < 300; ++i) message.push_back(char(i * 7 + 3));
    for (size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 128u, 300u})
        for (size_t piece : {1u, 3u, 63u, 64u, 100u}) {
            TSha256 hash;
            for (size_t at = 0; at < length; at += piece) hash.Update(message.data() + at, std::min(piece, length - at));
            EXPECT_EQ(hash.Finish(), Sha256(message.data(), length)) << length << " in pieces of " << piece;
        }
}

}  // namespace
}  // namespace qv
