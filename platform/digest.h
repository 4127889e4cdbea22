#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace quillmere {

enum TQmHashAlgorithm { qmhaMD5 };

/// An incremental message digest. Failures raise EQmError with the texts the user sees:
/// "Unable to use CryptoAPI", "Unable to create Crypto Hash", "Unable to add hash data",
/// "Unable to create hash".
class TQmDigest {
  public:
    explicit TQmDigest(TQmHashAlgorithm algorithm);
    ~TQmDigest();
    TQmDigest(const TQmDigest&) = delete;
    TQmDigest& operator=(const TQmDigest&) = delete;

    void Update(const void* data, std::size_t size);
    /// The digest as lower-case hex text, two digits per byte. Ends the digest.
    std::string FinalHex();

  private:
    struct TContext;
    std::unique_ptr<TContext> fContext;
};

}  // namespace quillmere
