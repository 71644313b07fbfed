/*
 * Computes SHA-256 through OpenSSL's EVP interface, either piece by piece with a Hasher or in one
 * call. Both the constructor and finish leave the context started, so a hasher can take its next
 * message right after giving a digest.
 */
#include "util/sha256.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace ov_core::sha256 {

struct Hasher::State {
  EVP_MD_CTX* ctx = nullptr;
};

namespace {
void start(EVP_MD_CTX* ctx) {
  if (EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) throw std::runtime_error("EVP_DigestInit_ex");
}
}  // namespace

Hasher::Hasher() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  if (state_->ctx == nullptr) throw std::bad_alloc();
  start(state_->ctx);
}

Hasher::~Hasher() {
  if (state_) EVP_MD_CTX_free(state_->ctx);
}

Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&& other) noexcept {
  if (this != &other) {
    // State has no destructor, so replacing the pointer would drop the struct but not its OpenSSL
    // context. The moved-from hasher is left with a null state, which the destructor tests for.
    if (state_) EVP_MD_CTX_free(state_->ctx);
    state_ = std::move(other.state_);
  }
  return *this;
}

void Hasher::update(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size());
}

Digest Hasher::finish() {
  Digest out{};
  unsigned int len = 0;
  EVP_DigestFinal_ex(state_->ctx, out.data(), &len);
  start(state_->ctx);
  return out;
}

Digest digest(std::span<const std::uint8_t> bytes) {
  Hasher h;
  h.update(bytes);
  return h.finish();
}

std::string hex(const Digest& d) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(64);
  // High half first: byte 0x3A becomes "3a".
  for (std::uint8_t b : d) {
    s.push_back(kDigits[b >> 4]);
    s.push_back(kDigits[b & 15]);
  }
  return s;
}

std::string hex_of(std::span<const std::uint8_t> bytes) { return hex(digest(bytes)); }

}  // namespace ov_core::sha256
