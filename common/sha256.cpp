/*
 * Computes SHA-256 digests through an OpenSSL context that each Hasher owns. The context is
 * started on construction and again by finish, so update can be called at any time between; digest
 * and hex_of wrap that sequence for bytes already in memory.
 */
#include "common/sha256.hpp"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

namespace ov_common::sha256 {
namespace {

// OpenSSL fails here only without memory or without its SHA-256: a fatal
// error, which the engine's interface catches like its own.
[[noreturn]] void fatal(const char* what) { throw std::runtime_error(std::string("sha256: ") + what + " failed"); }

void start(EVP_MD_CTX* ctx) {
  if (EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) fatal("EVP_DigestInit_ex");
}

}  // namespace

struct Hasher::State {
  EVP_MD_CTX* ctx = nullptr;
  ~State() { EVP_MD_CTX_free(ctx); }
};

// If this body throws, ~Hasher does not run, but state_ is already built and its destructor frees
// the context; freeing a null one does nothing.
Hasher::Hasher() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  if (state_->ctx == nullptr) throw std::bad_alloc();
  start(state_->ctx);
}

Hasher::~Hasher() = default;
// A moved-from hasher has no state: it may only be destroyed or assigned to.
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;

void Hasher::update(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty() && EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()) != 1) fatal("EVP_DigestUpdate");
}

Digest Hasher::finish() {
  Digest out{};
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(state_->ctx, out.data(), &len) != 1 || len != out.size()) fatal("EVP_DigestFinal_ex");
  // A finalised context takes no more data until it is initialised again.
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
  for (const std::uint8_t b : d) {
    s.push_back(kDigits[b >> 4]);
    s.push_back(kDigits[b & 15]);
  }
  return s;
}

std::string hex_of(std::span<const std::uint8_t> bytes) { return hex(digest(bytes)); }

}  // namespace ov_common::sha256
