/*
 * Parses minisign public-key and signature files into fixed-size byte arrays and checks signatures
 * with libgcrypt's Ed25519. Both readers split the text with file_lines, demand an exact line
 * count and exact prefixes, and decode each base64 line to an exact length through decode_line, so
 * the copy_bytes calls that follow never read past the decoded bytes. verify_minisign then checks,
 * in order, the algorithm, the key id, the Ed25519 signature over the file's BLAKE2b-512 digest
 * and the global signature over signature plus trusted comment, and it stops at the first failure.
 * Error texts are German and name the check that failed.
 */
#include "shared/crypto/minisign.h"

#include <gcrypt.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "shared/crypto/gcrypt_init.h"
#include "shared/text/base64.h"

namespace vantoro::crypto {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kKeyAlgorithm = "Ed";
constexpr std::string_view kPrehashed = "ED";
// Same bytes as kKeyAlgorithm; on a signature they mark the legacy kind, which is not prehashed.
constexpr std::string_view kLegacy = "Ed";
constexpr std::size_t kAlgorithmBytes = 2;
constexpr std::size_t kKeyIdBytes = 8;
// Decoded lengths: a key line is 2 + 8 + 32 = 42 bytes and a signature line is 2 + 8 + 64 = 74
// bytes.
constexpr std::size_t kPublicKeyBytes = kAlgorithmBytes + kKeyIdBytes + 32;
constexpr std::size_t kSignatureBytes = kAlgorithmBytes + kKeyIdBytes + 64;
constexpr std::size_t kGlobalSignatureBytes = 64;
constexpr std::size_t kDigestBytes = 64;

// The lines of a minisign file: split at "\n", a "\r" before it dropped, empty lines at the end ignored.
std::vector<std::string_view> file_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // With no further "\n" the rest of the text was the last line, and the loop ends. Example:
    // "a\r\nb\n\n" yields "a", "b" and "", and the trailing empty line is then dropped.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Refuses both text that does not decode and text of the wrong decoded size, so callers can slice
// the bytes at fixed offsets.
Result<std::string> decode_line(std::string_view line, std::size_t size, std::string_view what) {
  auto bytes = text::base64_decode(line);
  if (!bytes.ok()) return make_error(std::string(what) + ": kein gültiges Base64");
  if (bytes->size() != size) return make_error(std::string(what) + ": falsche Länge");
  return bytes;
}

template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& target, std::string_view bytes) {
  // Copies exactly N bytes. Callers pass slices of lines already checked to full length; for
  // example, substr(10) of a 42-byte key leaves exactly the 32 key bytes.
  std::memcpy(target.data(), bytes.data(), N);
}

// Releases the owned S-expression when the pointer goes out of scope, including on early returns.
struct SexpDeleter {
  void operator()(gcry_sexp_t sexp) const { gcry_sexp_release(sexp); }
};
using Sexp = std::unique_ptr<std::remove_pointer_t<gcry_sexp_t>, SexpDeleter>;

std::optional<Sexp> build_sexp(const char* format, auto... args) {
  gcry_sexp_t sexp = nullptr;
  // A nonzero result from gcry_sexp_build means failure, and then no S-expression is kept.
  if (gcry_sexp_build(&sexp, nullptr, format, args...) != 0) return std::nullopt;
  return Sexp(sexp);
}

bool ed25519_verify(const std::array<std::uint8_t, 32>& key, std::string_view message,
                    const std::array<std::uint8_t, 64>& signature) {
  // %b takes its length as an int, so longer messages are refused before the cast.
  if (message.size() > static_cast<std::size_t>(INT_MAX)) return false;
  init_gcrypt();
  // Key, message and signature are each wrapped as S-expressions; the 64 signature bytes are split
  // into r (the first 32) and s (the last 32).
  auto key_sexp = build_sexp("(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))", 32, key.data());
  auto data_sexp = build_sexp("(data (flags eddsa) (hash-algo sha512) (value %b))",
                              static_cast<int>(message.size()), message.data());
  auto sig_sexp =
      build_sexp("(sig-val (eddsa (r %b) (s %b)))", 32, signature.data(), 32, signature.data() + 32);
  if (!key_sexp || !data_sexp || !sig_sexp) return false;
  // gcry_pk_verify returns 0 only for a signature that checks out.
  return gcry_pk_verify(sig_sexp->get(), data_sexp->get(), key_sexp->get()) == 0;
}

std::string blake2b_512(std::string_view data) {
  init_gcrypt();
  // The 64-byte digest is held in a string, the form ed25519_verify takes as its message.
  std::string digest(kDigestBytes, '\0');
  gcry_md_hash_buffer(GCRY_MD_BLAKE2B_512, digest.data(), data.data(), data.size());
  return digest;
}

}  // namespace

Result<MinisignPublicKey> read_minisign_public_key(std::string_view file_text) {
  const auto lines = file_lines(file_text);
  // After file_lines only the comment line and the key line may remain; trailing empty lines do
  // not count.
  if (lines.size() != 2) return make_error("Öffentlicher Schlüssel: zwei Zeilen erwartet");
  if (!lines[0].starts_with(kUntrustedPrefix))
    return make_error("Öffentlicher Schlüssel: Kommentarzeile fehlt");
  auto bytes = decode_line(lines[1], kPublicKeyBytes, "Öffentlicher Schlüssel");
  if (!bytes.ok()) return bytes.error();
  // The key's two leading bytes must be "Ed"; a signature's "ED" is refused here.
  if (std::string_view(*bytes).substr(0, kAlgorithmBytes) != kKeyAlgorithm)
    return make_error("Öffentlicher Schlüssel: unbekannter Algorithmus");
  MinisignPublicKey key;
  // Bytes 2 to 9 are the key id and bytes 10 to 41 are the Ed25519 key.
  copy_bytes(key.key_id, std::string_view(*bytes).substr(kAlgorithmBytes));
  copy_bytes(key.key, std::string_view(*bytes).substr(kAlgorithmBytes + kKeyIdBytes));
  return key;
}

Result<MinisignSignature> read_minisign_signature(std::string_view file_text) {
  const auto lines = file_lines(file_text);
  // The four lines must be, in order: untrusted comment, signature, trusted comment, global
  // signature.
  if (lines.size() != 4) return make_error("Signatur: vier Zeilen erwartet");
  if (!lines[0].starts_with(kUntrustedPrefix)) return make_error("Signatur: Kommentarzeile fehlt");
  if (!lines[2].starts_with(kTrustedPrefix))
    return make_error("Signatur: vertrauenswürdiger Kommentar fehlt");
  auto bytes = decode_line(lines[1], kSignatureBytes, "Signatur");
  if (!bytes.ok()) return bytes.error();
  auto global = decode_line(lines[3], kGlobalSignatureBytes, "Globale Signatur");
  if (!global.ok()) return global.error();

  MinisignSignature signature;
  const std::string_view raw = *bytes;
  // The algorithm bytes are kept as read; verify_minisign decides which kinds it accepts.
  std::copy_n(raw.begin(), kAlgorithmBytes, signature.algorithm.begin());
  copy_bytes(signature.key_id, raw.substr(kAlgorithmBytes));
  copy_bytes(signature.signature, raw.substr(kAlgorithmBytes + kKeyIdBytes));
  // Everything after the prefix is kept, tabs included, because the global signature covers
  // exactly this text.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  copy_bytes(signature.global_signature, *global);
  return signature;
}

Status verify_minisign(std::string_view data, const MinisignPublicKey& key,
                       const MinisignSignature& signature) {
  const std::string_view algorithm(signature.algorithm.data(), signature.algorithm.size());
  // Legacy is tested before the prehashed kind, so it gets its own error text instead of the
  // unknown-algorithm one.
  if (algorithm == kLegacy) return make_error("Legacy-Signatur ohne Prehash wird nicht angenommen");
  if (algorithm != kPrehashed) return make_error("Unbekannter Signaturalgorithmus");
  // The id check comes before any cryptography, so a different key is reported with both ids in
  // minisign's text form.
  if (signature.key_id != key.key_id) {
    return make_error("Schlüssel-ID " + minisign_key_id_text(signature.key_id) +
                      " passt nicht zum Schlüssel " + minisign_key_id_text(key.key_id));
  }
  // The file signature is over the 64-byte digest of DATA, not over DATA itself; an empty DATA is
  // hashed like any other.
  if (!ed25519_verify(key.key, blake2b_512(data), signature.signature))
    return make_error("Signatur passt nicht zur Datei");
  // The global message is the 64 signature bytes followed by the trusted comment, so changing
  // either one makes this check fail.
  std::string global_message(signature.signature.begin(), signature.signature.end());
  global_message += signature.trusted_comment;
  if (!ed25519_verify(key.key, global_message, signature.global_signature))
    return make_error("Globale Signatur passt nicht zum vertrauenswürdigen Kommentar");
  return {};
}

std::string minisign_key_id_text(const MinisignKeyId& key_id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  // Bytes are printed from last to first; for example, id bytes 01 02 03 04 05 06 07 08 give
  // "0807060504030201".
  for (auto it = key_id.rbegin(); it != key_id.rend(); ++it) {
    text += kHex[*it >> 4];
    text += kHex[*it & 0x0F];
  }
  return text;
}

}  // namespace vantoro::crypto
