/*
 * Initialises libgcrypt exactly once per process through std::call_once, however many threads call
 * it first.
 */
#include "shared/crypto/gcrypt_init.h"

#include <gcrypt.h>

#include <mutex>

namespace vantoro::crypto {

void init_gcrypt() {
  static std::once_flag once;
  std::call_once(once, [] {
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

}  // namespace vantoro::crypto
