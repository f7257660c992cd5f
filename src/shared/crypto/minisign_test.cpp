/*
 * Checks the minisign readers and verify_minisign against fixed key and signature texts. Each
 * refusal case compares the exact error text, which shows which check in verify_minisign fired
 * first. The damaged-file cases check that the readers refuse malformed text before any
 * verification is attempted.
 */
#include "shared/crypto/minisign.h"

#include <gtest/gtest.h>

#include <string>

namespace vantoro::crypto {
namespace {

// Made with the minisign tool: key A signed DATA (prehashed, and once with -l), key B is a stranger.
constexpr std::string_view kKeyA =
    "untrusted comment: minisign public key EF33A5A2F3C0B406\n"
    "RWQGtMDzoqUz7wMDsVODqjlV6romZJ0T57FOLjw5+GHhzIiAVvb3Kh+M\n";
constexpr std::string_view kKeyB =
    "untrusted comment: minisign public key 8A540C38CEFBA0F8\n"
    "RWT4oPvOOAxUilJTySt0zdFjhlN41DkCGZycfVsR3c95SmMVsvwah/Lg\n";
constexpr std::string_view kData = "Vantoro test installer\n";
constexpr std::string_view kSignature =
    "untrusted comment: signature from minisign secret key\n"
    "RUQGtMDzoqUz79F+OxBeOSVefbIcaSzRW9DIM9UoY6RRh0Wfvu6FJIMNtVSJWAUSnZyuHEvY9xLbebyiIRC1S1ALUzIA+4wVLAY=\n"
    "trusted comment: timestamp:1765700000\tfile:Vantoro_0.3.1_x64-setup.exe\n"
    "HGF4/IU5rgK4818Ce29jvVIqO1HUExwSohKZ+gIbK74GkDZTkXeHhG+QHercW/YEP55WuWVsu+LBmLN6vj7JAw==\n";
constexpr std::string_view kLegacySignature =
    "untrusted comment: signature from minisign secret key\n"
    "RWQGtMDzoqUz7x6P4tqCpArjbBKW2r8bS7QTmE2C/MDMD0lHTIHkHr+y8LBaa/c3TxlwnOuptZNF3lTyeWlaESKnUYMZCyRB2w8=\n"
    "trusted comment: legacy\n"
    "NErddhxY5wxuHT2GOEyXohzs1G/IWx/B2LboKQ3o8OgPbMUqR7yDLilh0h1IrGLrg4U5Z1A3yE5Puoo6BQRYCQ==\n";

// Fixture texts are expected to parse. A parse failure is reported through EXPECT and returned as
// a distinct error, so a broken fixture can never pass as an expected refusal.
Status verify(std::string_view data, std::string_view key_text, std::string_view signature_text) {
  auto key = read_minisign_public_key(key_text);
  auto signature = read_minisign_signature(signature_text);
  EXPECT_TRUE(key.ok()) << key.message();
  EXPECT_TRUE(signature.ok()) << signature.message();
  if (!key.ok() || !signature.ok()) return make_error("unreadable fixture");
  return verify_minisign(data, *key, *signature);
}

// FROM must occur in TEXT; if find returns npos, std::string::replace throws std::out_of_range.
std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string result(text);
  result.replace(result.find(from), from.size(), to);
  return result;
}

TEST(Minisign, AcceptsTheSignedFileAndReadsItsTrustedComment) {
  EXPECT_TRUE(verify(kData, kKeyA, kSignature).ok());
  auto signature = read_minisign_signature(kSignature);
  ASSERT_TRUE(signature.ok());
  // The tab inside the trusted comment survives reading.
  EXPECT_EQ(signature->trusted_comment, "timestamp:1765700000\tfile:Vantoro_0.3.1_x64-setup.exe");
  auto key = read_minisign_public_key(kKeyA);
  ASSERT_TRUE(key.ok());
  // The key and the signature show the same id, the one printed in the key's comment line.
  EXPECT_EQ(minisign_key_id_text(key->key_id), "EF33A5A2F3C0B406");
  EXPECT_EQ(minisign_key_id_text(signature->key_id), "EF33A5A2F3C0B406");
}

TEST(Minisign, AcceptsWindowsLineEndsAndNoFinalLineEnd) {
  std::string crlf;
  // Every "\n" becomes "\r\n", and file_lines drops each "\r" again.
  for (char c : kSignature) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(verify(kData, kKeyA, crlf).ok());
  // Dropping the last character removes the final line end of both texts.
  EXPECT_TRUE(
      verify(kData, kKeyA.substr(0, kKeyA.size() - 1), kSignature.substr(0, kSignature.size() - 1)).ok());
}

TEST(Minisign, RefusesWhatWasNotSignedByTheKey) {
  struct Case {
    std::string name;
    std::string data;
    std::string key;
    std::string signature;
    std::string error;
  };
  // Key B's key bytes under key A's id: the id check passes, the signature check must not.
  const std::string b_under_a_id = replaced(kKeyA, "RWQGtMDzoqUz7wMDsVODqjlV6romZJ0T57FOLjw5+GHhzIiAVvb3Kh+M",
                                            "RWQGtMDzoqUz71JTySt0zdFjhlN41DkCGZycfVsR3c95SmMVsvwah/Lg");
  // The expected texts follow the check order: key id first, then the file signature, then the
  // global signature. That is why "wrong key" reports both ids while the empty file reaches the
  // file signature check.
  const Case cases[] = {
      {"tampered file", "Vantoro test installer!\n", std::string(kKeyA), std::string(kSignature),
       "Signatur passt nicht zur Datei"},
      {"empty file", "", std::string(kKeyA), std::string(kSignature), "Signatur passt nicht zur Datei"},
      {"wrong key", std::string(kData), std::string(kKeyB), std::string(kSignature),
       "Schlüssel-ID EF33A5A2F3C0B406 passt nicht zum Schlüssel 8A540C38CEFBA0F8"},
      {"wrong key, same id", std::string(kData), b_under_a_id, std::string(kSignature),
       "Signatur passt nicht zur Datei"},
      {"legacy signature", std::string(kData), std::string(kKeyA), std::string(kLegacySignature),
       "Legacy-Signatur ohne Prehash wird nicht angenommen"},
      {"damaged trusted comment", std::string(kData), std::string(kKeyA),
       replaced(kSignature, "Vantoro_0.3.1", "Vantoro_0.3.2"),
       "Globale Signatur passt nicht zum vertrauenswürdigen Kommentar"},
      {"trusted comment cut short", std::string(kData), std::string(kKeyA),
       replaced(kSignature, "\tfile:Vantoro_0.3.1_x64-setup.exe", ""),
       "Globale Signatur passt nicht zum vertrauenswürdigen Kommentar"},
      {"global signature of another comment", std::string(kData), std::string(kKeyA),
       replaced(kSignature,
                "HGF4/IU5rgK4818Ce29jvVIqO1HUExwSohKZ+gIbK74GkDZTkXeHhG+QHercW/YEP55WuWVsu+LBmLN6vj7JAw==",
                "NErddhxY5wxuHT2GOEyXohzs1G/IWx/B2LboKQ3o8OgPbMUqR7yDLilh0h1IrGLrg4U5Z1A3yE5Puoo6BQRYCQ=="),
       "Globale Signatur passt nicht zum vertrauenswürdigen Kommentar"},
      // The algorithm bytes turned from "ED" into "EX".
      {"unknown algorithm", std::string(kData), std::string(kKeyA), replaced(kSignature, "RUQG", "RVgG"),
       "Unbekannter Signaturalgorithmus"},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE adds the case name to every failure message inside the loop.
    SCOPED_TRACE(c.name);
    const Status status = verify(c.data, c.key, c.signature);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(), c.error);
  }
}

TEST(Minisign, RefusesDamagedFiles) {
  const std::string key_line = "RWQGtMDzoqUz7wMDsVODqjlV6romZJ0T57FOLjw5+GHhzIiAVvb3Kh+M";
  // Each key text breaks one rule: no lines at all, no comment line, a wrong prefix, a third line,
  // a shortened key line, a leading space, extra padding, or a signature's algorithm bytes.
  const std::string keys[] = {
      "",
      key_line + "\n",
      "comment: x\n" + key_line + "\n",
      "untrusted comment: x\n" + key_line + "\nextra\n",
      "untrusted comment: x\n" + key_line.substr(0, key_line.size() - 4) + "\n",
      "untrusted comment: x\n " + key_line + "\n",
      "untrusted comment: x\nRWQGtMDzoqUz7wMDsVODqjlV6romZJ0T57FOLjw5+GHhzIiAVvb3Kh+M=\n",
      // Algorithm "ED" is a signature's, never a key's.
      "untrusted comment: x\nRUQGtMDzoqUz7wMDsVODqjlV6romZJ0T57FOLjw5+GHhzIiAVvb3Kh+M\n",
  };
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(read_minisign_public_key(key).ok());
  }
  // Each signature text breaks one rule: no lines at all, only the first two lines, a wrong
  // untrusted prefix, a wrong trusted prefix, a signature line one character short, altered
  // endings of the signature and global lines, or a fifth line.
  const std::string signatures[] = {
      "",
      std::string(kSignature.substr(0, kSignature.find("trusted comment: timestamp"))),
      replaced(kSignature, "untrusted comment: ", "comment: "),
      replaced(kSignature, "trusted comment: timestamp", "comment: timestamp"),
      replaced(kSignature, "RUQGtMDz", "RUQGtMD"),
      replaced(kSignature, "LAY=", "LA=="),
      replaced(kSignature, "JAw==", "JA"),
      std::string(kSignature) + "fifth line\n",
  };
  for (const std::string& signature : signatures) {
    SCOPED_TRACE(signature);
    EXPECT_FALSE(read_minisign_signature(signature).ok());
  }
}

}  // namespace
}  // namespace vantoro::crypto
