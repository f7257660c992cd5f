/*
 * Checks sha256 against known digests of the empty string, "abc" and a 56-byte message, comparing
 * the lowercase hex text produced by text::hex_encode.
 */
#include "shared/crypto/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/text/hex.h"

namespace vantoro::crypto {
namespace {

// The FIPS 180-2 examples.
TEST(Sha256, MatchesPublishedDigests) {
  EXPECT_EQ(text::hex_encode(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(text::hex_encode(sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(text::hex_encode(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

}  // namespace
}  // namespace vantoro::crypto
