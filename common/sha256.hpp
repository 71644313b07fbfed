// SHA-256, the published digest, over OpenSSL's EVP interface: the one
// wrapper every digest of the engine, the media library and the tools goes
// through.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace ov_common::sha256 {

using Digest = std::array<std::uint8_t, 32>;

// Incremental hashing, for files read in pieces.
class Hasher {
 public:
  Hasher();
  ~Hasher();
  Hasher(Hasher&&) noexcept;
  Hasher& operator=(Hasher&&) noexcept;
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  // Ends the digest; the hasher starts afresh afterwards.
  Digest finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

Digest digest(std::span<const std::uint8_t> bytes);
// Lower-case hexadecimal, 64 characters, high nibble first.
std::string hex(const Digest& d);
std::string hex_of(std::span<const std::uint8_t> bytes);

}  // namespace ov_common::sha256
