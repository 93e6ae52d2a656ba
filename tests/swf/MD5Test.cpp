#include <gtest/gtest.h>

#include <set>
#include <string>

#include "swf/SWFmd5.h"

using namespace qv;

TEST(MD5, PublishedDigests) {
    struct Case {
        std::string text;
        const char* hex;
    };
    const Case cases[] = {
        // The RFC 1321 test suite.
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // Lengths around the padding boundary (md5sum of that many 'a's).
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MD5ToHex(MD5(c.text)), c.hex) << c.text.size() << " bytes";
        // The same message fed in pieces of every size from 1 to 17.
        for (size_t piece = 1; piece <= 17; ++piece) {
            TMD5 md5;
            for (size_t at = 0; at < c.text.size(); at += piece)
                md5.Update(c.text.data() + at, std::min(piece, c.text.size() - at));
            EXPECT_EQ(MD5ToHex(md5.Final()), c.hex)
                << c.text.size() << " bytes in pieces of " << piece;
        }
    }
    TMD5 reused;
    reused.Update("abc");
    reused.Final();
    reused.Update("a");
    EXPECT_EQ(MD5ToHex(reused.Final()), "0cc175b9c0f1b6a831c399e269772661");
}

// Hashes made by `openssl passwd -1 -salt SALT PASSWORD` (OpenSSL 3.0.19).
TEST(MD5Crypt, MatchesOpenSSL) {
    struct Case {
        const char* password;
        const char* salt;
        const char* hash;
    };
    const Case cases[] = {
        {"password", "ab", "$1$ab$oKsM6dtDD2L1bKowOBX.7."},
        {"hello", "ab", "$1$ab$GG.jb7EqbyCQUXKGIbIxc0"},
        {"", "ab", "$1$ab$rn6aQS/o7141mj179E/zA."},
        {"Quorvane movie", "ab", "$1$ab$vnOUcyEaETjZ31qgBGxxA."},
        {"密码", "ab", "$1$ab$T.JqPCWjH.1gTLbNrNdnU1"},
        {"0123456789abcdef0123456789abcdefXYZ", "ab", "$1$ab$KgSsGQI22LsLU7Qef/Fcw1"},
        {"secret", "./", "$1$./$zEINoKZzbP4ByMV1YwW7F0"},
        {"a b$c", "zZ", "$1$zZ$gjUld7.9Crlq3IuS8HRt.."},
        {"1234567890123456", "9Q", "$1$9Q$a9nuJ.7Xh/PTFSctLOkwg/"},
        {"12345678901234567", "9Q", "$1$9Q$M2afC1zshky8YgvO0cXey."},
        // Salt handling: a leading "$1$" goes, longer salts are cut to 2.
        {"password", "$1$ab", "$1$ab$oKsM6dtDD2L1bKowOBX.7."},
        {"password", "abcdefgh", "$1$ab$oKsM6dtDD2L1bKowOBX.7."},
        {"password", "$1$ab$oKsM6dtDD2L1bKowOBX.7.", "$1$ab$oKsM6dtDD2L1bKowOBX.7."},
    };
    for (const Case& c : cases) EXPECT_EQ(MD5Crypt(c.password, c.salt), c.hash) << c.password;
}

// Salts shorter than 2 characters are replaced by 2 random characters of
// the crypt alphabet; the result verifies against itself.
TEST(MD5Crypt, RandomSalt) {
    const std::string alphabet = kCryptAlphabet;
    ASSERT_EQ(alphabet.size(), 64u);
    std::set<std::string> salts;
    for (const char* salt : {"", "x", "$1$", "$1$q"}) {
        for (int i = 0; i < 16; ++i) {
            const std::string hash = MD5Crypt("pw", salt);
            ASSERT_EQ(hash.size(), 28u) << hash;
            EXPECT_EQ(hash.substr(0, 3), "$1$");
            EXPECT_EQ(hash[5], '$');
            const std::string coded = hash.substr(3, 2) + hash.substr(6);
            EXPECT_EQ(coded.find_first_not_of(alphabet), std::string::npos) << hash;
            EXPECT_EQ(MD5Crypt("pw", hash), hash);
            salts.insert(hash.substr(3, 2));
        }
    }
    // 64 draws from 4096 salts: a repeat of one salt throughout is impossible
    // in practice, many distinct ones are expected.
    EXPECT_GT(salts.size(), 32u);
}
