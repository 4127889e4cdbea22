/*
 * Computes a message digest through OpenSSL's EVP interface, kept behind a private context so the
 * header names no OpenSSL type. The constructor creates and initialises the context, Update feeds
 * bytes in any number of calls, and FinalHex ends the digest and renders it as hex. Any failure
 * raises EQmError.
 */
#include "platform/digest.h"

#include <openssl/evp.h>

#include "platform/error.h"

namespace quillmere {

namespace {

// An algorithm without a case gives null, which the constructor reports as "Unable to use
// CryptoAPI".
const EVP_MD* DigestOf(TQmHashAlgorithm algorithm) {
    switch (algorithm) {
        case qmhaMD5:
            return EVP_md5();
    }
    return nullptr;
}

// Lets unique_ptr free the context with EVP_MD_CTX_free, also when the constructor throws after
// creating it.
struct TMdContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

struct TQmDigest::TContext {
    std::unique_ptr<EVP_MD_CTX, TMdContextFree> fContext;
};

TQmDigest::TQmDigest(TQmHashAlgorithm algorithm) : fContext(std::make_unique<TContext>()) {
    const EVP_MD* digest = DigestOf(algorithm);
    fContext->fContext.reset(EVP_MD_CTX_new());
    if (digest == nullptr || !fContext->fContext) {
        throw EQmError("Unable to use CryptoAPI");
    }
    if (EVP_DigestInit_ex(fContext->fContext.get(), digest, nullptr) != 1) {
        throw EQmError("Unable to create Crypto Hash");
    }
}

// Defaulted here, where TContext is complete, so unique_ptr can destroy it.
TQmDigest::~TQmDigest() = default;

void TQmDigest::Update(const void* data, std::size_t size) {
    if (EVP_DigestUpdate(fContext->fContext.get(), data, size) != 1) {
        throw EQmError("Unable to add hash data");
    }
}

std::string TQmDigest::FinalHex() {
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(fContext->fContext.get(), value, &length) != 1) {
        throw EQmError("Unable to create hash");
    }
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first, then low: the byte 0x3A gives "3a".
        text.push_back(kHexDigits[value[i] >> 4]);
        text.push_back(kHexDigits[value[i] & 0x0F]);
    }
    return text;
}

}  // namespace quillmere
