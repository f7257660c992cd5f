#pragma once

namespace vantoro::crypto {

// Prepares libgcrypt once per process (version check, no secure memory: nothing secret is held); every
// user of the library calls it first.
void init_gcrypt();

}  // namespace vantoro::crypto
