/*
 * Creates and frees front-end sessions and holds the checks the exports run on a caller's
 * pointers, files and generations. Creation validates the arguments, copies the world, derives a
 * memory image from the copy, builds renderer and banks, and only then puts the session into the
 * shared table under a new handle. The helpers hand back an error instead of throwing, so an
 * export can stop at the first refusal before it changes the session.
 */
#include "shell_session.hpp"

#include <cstring>
#include <limits>

#include "render/render_assets.hpp"
#include "state/memory_map.hpp"

namespace ostvar_engine::shell {
namespace {

namespace mm = ov_core::memory_map;
namespace ra = ov_core::render_assets;

constexpr u32 kSpanCount = 11;  // nine renderer assets, MENU, INVENTE
// The template is read over 19 bytes, and its first zero byte may stand at index 14 at the
// earliest.
constexpr std::size_t kTemplateBytes = 19;
constexpr std::size_t kTemplateMinimum = 14;

// Gives views into the caller's memory, not copies, so they hold only while the call runs.
AbiResult<std::vector<ov_core::ByteView>> create_spans(const OvShellBytes* list, u32 count) {
  std::vector<ov_core::ByteView> out;
  std::uint64_t total = 0;
  for (u32 i = 0; i < count; ++i) {
    const OvShellBytes& s = list[i];
    total += s.length;
    // Checked in each turn, so the sum stops soon after it passes the limit: with two spans of 40
    // MiB the second is refused.
    if (s.length > kMaxBytes || total > kMaxBytes) return refuse(AbiError::Kind::ResourceLimit);
    const void* pointer = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(s.pointer));
    OV_ASSIGN(const Range range, span(pointer, s.length));
    out.emplace_back(reinterpret_cast<const u8*>(range.begin), range.length);
  }
  return out;
}

}  // namespace

Sessions& sessions_table() {
  // Made once, whichever thread comes first; lives until the process ends.
  static Sessions* const s = new Sessions();
  return *s;
}

Outcome from(const ov_core::render::Status& s) {
  if (s) return {};
  return refuse(AbiError::render(s.error()));
}

AbiResult<Range> span(const void* pointer, std::size_t length) {
  // An empty range passes whatever the pointer is, and its begin is 0. Callers must test the
  // length before they use the address.
  if (length == 0) return Range{};
  const auto begin = reinterpret_cast<std::uintptr_t>(pointer);
  // Subtracting from the maximum keeps the test itself from wrapping, as begin + length could.
  // disjoint() relies on that sum being representable.
  if (pointer == nullptr || begin > std::numeric_limits<std::uintptr_t>::max() - length) return invalid_argument();
  return Range{begin, length};
}

AbiResult<Range> bytes(const void* pointer, std::size_t length, std::size_t limit) {
  if (length > limit) return refuse(AbiError::Kind::ResourceLimit);
  return span(pointer, length);
}

Outcome aligned(const void* pointer, std::size_t alignment) {
  if (pointer == nullptr || reinterpret_cast<std::uintptr_t>(pointer) % alignment != 0) return invalid_argument();
  return {};
}

AbiResult<Range> record(const void* pointer, std::size_t length, std::size_t alignment) {
  OV_TRY(aligned(pointer, alignment));
  return span(pointer, length);
}

Outcome disjoint(std::initializer_list<Range> ranges) {
  for (auto a = ranges.begin(); a != ranges.end(); ++a) {
    for (auto b = a + 1; b != ranges.end(); ++b) {
      if (a->length == 0 || b->length == 0) continue;
      // Ranges are half open, so neighbours pass: 10 bytes at 100 and 5 bytes at 110 do not
      // overlap, but 5 bytes at 109 do.
      if (a->begin < b->begin + b->length && b->begin < a->begin + a->length) return invalid_argument();
    }
  }
  return {};
}

// Copies each path and its contents, so the result owns its bytes and does not depend on the
// caller's memory afterwards.
AbiResult<HostFiles> files(const OvShellFile* list, u32 count) {
  if (count > kMaxFiles) return refuse(AbiError::Kind::ResourceLimit);
  HostFiles out;
  // Returns before the list is looked at, so a null list is accepted with a count of 0.
  if (count == 0) return out;
  OV_TRY(aligned(list, 8));
  std::uint64_t total = 0;
  for (u32 i = 0; i < count; ++i) {
    const OvShellFile& f = list[i];
    OV_ASSIGN(const Range path,
              bytes(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(f.path)), f.path_length, kMaxPath));
    OV_ASSIGN(const Range contents, bytes(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(f.contents)),
                                          f.contents_length, kMaxBytes));
    // Paths and contents count towards the same limit. The sum is widened first so that it is
    // formed in 64 bits.
    total += std::uint64_t{f.path_length} + f.contents_length;
    if (total > kMaxBytes) return refuse(AbiError::Kind::ResourceLimit);
    const auto* p = reinterpret_cast<const u8*>(path.begin);
    // The length is tested first because an empty path has a null begin. A zero byte inside a path
    // is refused as well.
    if (path.length == 0 || std::memchr(p, 0, path.length) != nullptr) return invalid_argument();
    const auto* c = reinterpret_cast<const u8*>(contents.begin);
    ov_core::Bytes contents_copy = contents.length == 0 ? ov_core::Bytes{} : ov_core::Bytes(c, c + contents.length);
    // add() gives false for a path already there, so a list that names one file twice is refused
    // as a whole.
    if (!out.add(ov_core::Bytes(p, p + path.length), std::move(contents_copy))) return invalid_argument();
  }
  return out;
}

Outcome validate_briefing_template(const ov_core::memory::MemoriaJogo& image) {
  const auto read = image.read_copy(ov_core::memory_map::kBriefingTemplate, kTemplateBytes);
  if (!read) return refuse(AbiError::engine(read.error()));
  const auto* nul = std::memchr(read->data(), 0, read->size());
  // A zero at index 13 is refused and one at index 14 passes. With no zero in the 19 bytes read,
  // the template counts as long enough.
  if (nul != nullptr && static_cast<std::size_t>(static_cast<const u8*>(nul) - read->data()) < kTemplateMinimum) {
    return refuse(AbiError::render_input("shell briefing filename template is shorter than14 bytes"));
  }
  return {};
}

AbiResult<u8> read_u8(const ov_core::memory::MemoriaJogo& image, u32 address) {
  const auto value = image.u8(address);
  if (!value) return refuse(AbiError::engine(value.error()));
  return *value;
}

Outcome check_generation(const Session& session, u64 generation) {
  if (session.generation != generation) return refuse(AbiError::Kind::StaleGeneration);
  return {};
}

// Must run before an export changes the session, since the export then adds one. Wrapping to 0
// would make a long outdated generation valid again.
Outcome check_raise(const Session& session) {
  if (session.generation == kLargestGeneration) return refuse(AbiError::Kind::ResourceLimit);
  return {};
}

}  // namespace ostvar_engine::shell

using namespace ostvar_engine;         // NOLINT(google-build-using-namespace): the exports are global C functions
using namespace ostvar_engine::shell;  // NOLINT(google-build-using-namespace)

extern "C" {

uint32_t ov_shell_version(void) { return OV_SHELL_VERSAO; }

// Everything is built in local values, so a refusal on the way leaves no session in the table. The
// handle is written to the caller only after the session is stored.
uint32_t ov_shell_create(uint32_t version, uint64_t world, const OvShellBytes* spans, uint32_t count,
                         const uint8_t* surface, uint32_t surface_length, uint64_t* session) {
  return status([&]() -> Outcome {
    if (version != OV_SHELL_VERSAO) return refuse(AbiError::Kind::VersionMismatch);
    OV_TRY(aligned(session, 8));
    OV_TRY(aligned(spans, 8));
    if (count != kSpanCount || surface_length != kSurfaceBytes) return invalid_argument();
    OV_ASSIGN(const auto files, create_spans(spans, count));
    OV_ASSIGN(const Range surface_range, span(surface, surface_length));
    // A copy of the world, the registered one untouched.
    OV_ASSIGN(auto copy, with_world(world, [](ov_core::world::World& w, Registry&) -> AbiResult<ov_core::world::World> {
                return w;
              }));
    auto image = copy.render_memory();
    if (!image) return refuse(AbiError::engine(image.error()));
    // The projection taken over when it is already a copy of its own.
    ov_core::memory::MemoriaJogo memory = std::move(image->make_owned());
    const auto texts = memory.u32(ov_core::memory_map::kTextTablePointer);
    if (!texts) return refuse(AbiError::engine(texts.error()));
    // A zero pointer means the world has no text table. This is found out before the assets are
    // decoded.
    if (*texts == 0)
      return refuse(AbiError::render_input("shell requires original TEXTES.TXT; call ov_carregar_textos"));
    OV_ASSIGN(const auto installed, installed_digests());
    // The order of the spans is fixed: the first nine are the renderer's assets, and indices 9 and
    // 10 are the MENU and INVENTE banks loaded below.
    auto assets = ra::Assets::load(std::span<const ov_core::ByteView>(files.data(), 9), installed);
    if (!assets) return refuse(AbiError::render(assets.error()));
    ra::TerrainCache cache{ov_core::Bytes(ra::kCacheKeyBytes, 0), ov_core::Bytes(ra::kCacheBlockBytes, 0), 0};
    auto renderer = ov_core::render::Renderer::create(
        *assets, ov_core::ByteView(reinterpret_cast<const u8*>(surface_range.begin), surface_range.length),
        std::move(cache));
    if (!renderer) return refuse(AbiError::render(renderer.error()));
    auto banks = Banks::load(files[9], files[10], **assets);
    if (!banks) return refuse(AbiError::render(banks.error()));
    // The registry's lock is taken and released before the session table is locked, so the two are
    // not nested here.
    OV_ASSIGN(const u64 handle, with_registry([](Registry& r) { return r.take_handle(); }));
    OV_TRY(with_sessions([&](std::map<u64, Session>& table) -> Outcome {
      // The session starts with no pending request and generation 0, the value the first checked
      // call must pass.
      table.emplace(handle,
                    Session{std::move(copy), std::move(memory), std::move(*renderer), std::move(*banks), {}, 0});
      return {};
    }));
    *session = handle;
    return {};
  });
}

uint32_t ov_shell_free(uint64_t session) {
  return status([&]() -> Outcome {
    return with_sessions([&](std::map<u64, Session>& table) -> Outcome {
      // Erasing destroys the session with its world, image and renderer. Freeing the same handle
      // again finds nothing and is refused.
      if (table.erase(session) == 0) return refuse(AbiError::Kind::InvalidHandle);
      return {};
    });
  });
}

}  // extern "C"
