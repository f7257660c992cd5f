#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/result.h"

// Minisign signatures: Ed25519 keys, files signed over their BLAKE2b-512 digest, and a global signature that
// binds the trusted comment to the file's signature. Only the prehashed kind is accepted.
namespace vantoro::crypto {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  // The two algorithm bytes: "ED" (prehashed) or "Ed" (legacy).
  std::array<char, 2> algorithm{};
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  // The text after "trusted comment: ", without the line end.
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// A public-key file: the untrusted comment line, then the key line.
Result<MinisignPublicKey> read_minisign_public_key(std::string_view file_text);

// A signature file: untrusted comment, signature line, trusted comment, global signature.
Result<MinisignSignature> read_minisign_signature(std::string_view file_text);

// Checks DATA against the signature by KEY: same key id, a prehashed signature over DATA, and the global
// signature over the signature and the trusted comment.
Status verify_minisign(std::string_view data, const MinisignPublicKey& key,
                       const MinisignSignature& signature);

// The key id as minisign prints it: 16 upper-case hex digits of the little-endian number.
std::string minisign_key_id_text(const MinisignKeyId& key_id);

}  // namespace vantoro::crypto
