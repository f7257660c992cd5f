/*
 * Computes a SHA-256 digest with libgcrypt after making sure the library is initialised; empty
 * input is allowed.
 */
#include "shared/crypto/sha256.h"

#include <gcrypt.h>

#include "shared/crypto/gcrypt_init.h"

namespace vantoro::crypto {

Sha256Digest sha256(std::string_view bytes) {
  init_gcrypt();
  Sha256Digest digest{};
  gcry_md_hash_buffer(GCRY_MD_SHA256, digest.data(), bytes.data(), bytes.size());
  return digest;
}

}  // namespace vantoro::crypto
