/*
 * Wraps a libcrypto EVP context fixed to SHA-256: the constructor starts it, Update feeds bytes in
 * any number of pieces, and Finish writes the 32-byte result. Sha256 does all three steps for a
 * single buffer.
 */
#include "platform/Sha256.h"

#include <openssl/evp.h>

#include "platform/Exceptions.h"

namespace qv {

struct TSha256::TContext {
    struct TFree {
        void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
    };
    // The context is freed with EVP_MD_CTX_free, and a null result from EVP_MD_CTX_new is caught
    // in the constructor.
    std::unique_ptr<EVP_MD_CTX, TFree> Digest{EVP_MD_CTX_new()};
};

TSha256::TSha256() : FContext(std::make_unique<TContext>()) {
    if (!FContext->Digest || EVP_DigestInit_ex(FContext->Digest.get(), EVP_sha256(), nullptr) != 1)
        throw EOutOfMemory("Cannot start a SHA-256 digest");
}

TSha256::~TSha256() = default;

void TSha256::Update(const void* data, size_t size) {
    // A digest that missed bytes would make different content look alike.
    if (size > 0 && EVP_DigestUpdate(FContext->Digest.get(), data, size) != 1)
        throw EOutOfMemory("SHA-256 digest failed");
}

TSha256Digest TSha256::Finish() {
    TSha256Digest digest{};
    unsigned int length = 0;
    // The length check keeps a result shorter than the array from passing as a full digest.
    if (EVP_DigestFinal_ex(FContext->Digest.get(), digest.data(), &length) != 1 || length != digest.size())
        throw EOutOfMemory("SHA-256 digest failed");
    return digest;
}

TSha256Digest Sha256(const void* data, size_t size) {
    TSha256 sha;
    sha.Update(data, size);
    return sha.Finish();
}

}  // namespace qv
