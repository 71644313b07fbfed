/*
 * Checks SHA-256 by three routes that must agree: hex in one call, a digest turned to hex, and a
 * hasher fed in pieces.
 */
#include "util/sha256.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace sha256_test {

namespace {

namespace sha256 = ov_core::sha256;

// The span borrows the text's bytes, so the text must outlive its use.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Sha256, MatchesPublishedVectors) {
  struct Case {
    std::string_view input;
    const char* hex;
  };
  // The third input is 56 bytes: with the padding byte and 8-byte length it passes 64, forcing a
  // second block.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(sha256::hex_of(bytes_of(c.input)), c.hex);
    EXPECT_EQ(sha256::hex(sha256::digest(bytes_of(c.input))), c.hex);
  }
}

TEST(Sha256, IncrementalEqualsWholeAndRestartsAfterFinish) {
  const std::string input(1000, 'a');
  sha256::Hasher h;
  // Pieces start at 0, 333, 666 and 999; substr cuts the last to one byte, and 333 = 5 × 64 + 13
  // leaves a partial block to carry over.
  for (std::size_t at = 0; at < input.size(); at += 333) {
    h.update(bytes_of(std::string_view(input).substr(at, 333)));
  }
  h.update({});
  EXPECT_EQ(h.finish(), sha256::digest(bytes_of(input)));
  // No reset call: finish must leave the hasher as new.
  h.update(bytes_of("abc"));
  EXPECT_EQ(sha256::hex(h.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  sha256::Hasher moved = std::move(h);
  moved.update(bytes_of(""));
  EXPECT_EQ(sha256::hex(moved.finish()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Sha256, HexIsLowerCaseAndFullLength) {
  sha256::Digest d{};
  // 0x0A shows both a kept leading zero and the letter case.
  d[0] = 0x0A;
  d[31] = 0xF0;
  const std::string h = sha256::hex(d);
  ASSERT_EQ(h.size(), 64u);
  EXPECT_EQ(h.substr(0, 2), "0a");
  EXPECT_EQ(h.substr(62), "f0");
}

}  // namespace

}  // namespace sha256_test
