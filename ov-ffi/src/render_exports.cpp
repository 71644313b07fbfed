// The renderer family: renderers bound to a world under handles of their
// own, created from the host's asset files (or the legacy CD's with the
// tables of the world's image), reset, inspected and released; the frame
// drawn into the host's surface and palette with its render result; the
// drawing's observations and the renderer's saved memory block.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "interface_frame.hpp"
#include "ostvar_engine.h"
#include "render/render_assets.hpp"
#include "render/stop_routines.hpp"
#include "state/memory_map.hpp"

namespace ostvar_engine {
namespace {

using ov_core::world::World;
namespace ra = ov_core::render_assets;

// ov_render_observacoes passes engine observations and an OvObservation buffer to the same copy
// helper, so the two types must stay the same size. Only the size is compared here, not the order
// of the fields.
static_assert(sizeof(OvObservation) == sizeof(ov_core::render::Observation));

constexpr u32 kMaxSpan = 16u << 20;
// The CD path takes 7 host files and appends two tables from the world's image, so Assets::load
// receives 9 spans on either path. A change to one count needs the same change in the load.
constexpr u32 kNativeSpans = 9;
constexpr u32 kCdSpans = 7;

// A render span: a non-null pointer and 1 to 16 MiB.
AbiResult<ov_core::ByteView> render_span(const OvRenderBytes& span) {
  // Pointers cross the C interface as integers, with 0 standing for null. The view borrows the
  // host's memory, which must stay valid for as long as the view is used.
  if (span.dados == 0 || span.tamanho == 0 || span.tamanho > kMaxSpan) return invalid_argument();
  return ov_core::ByteView(reinterpret_cast<const u8*>(static_cast<std::uintptr_t>(span.dados)), span.tamanho);
}

// Stops at the first span that fails and returns its error. Spans keep the host's order, and no
// file bytes are copied. Callers check that the array pointer is not null and that the count is
// the expected one.
AbiResult<std::vector<ov_core::ByteView>> render_spans(const OvRenderBytes* spans, u32 count) {
  std::vector<ov_core::ByteView> out;
  for (u32 i = 0; i < count; ++i) {
    auto span = render_span(spans[i]);
    if (!span) return refuse(std::move(span).error());
    out.push_back(*span);
  }
  return out;
}

// The initial surface: a non-null pointer and 1 to 480,000 bytes; the
// renderer itself wants exactly 480,000.
AbiResult<ov_core::ByteView> surface_span(const OvRenderBytes* surface) {
  // The surface pointer itself is read without a test, so each caller has to refuse null first.
  // The upper bound is one byte per pixel of an 800 x 600 picture.
  if (surface->dados == 0 || surface->tamanho == 0 || surface->tamanho > ov_core::render::kSurfaceSize) {
    return invalid_argument();
  }
  return ov_core::ByteView(reinterpret_cast<const u8*>(static_cast<std::uintptr_t>(surface->dados)), surface->tamanho);
}

// The host's terrain cache: first the bounds of what is copied, then the
// exact dimensions the renderer needs.
AbiResult<ra::TerrainCache> terrain_cache(const OvRenderCache& cache) {
  // These bounds come first because the copies below trust the sizes. A count of 70000 fails here
  // as an invalid argument, while 300 passes and is refused further down as bad render input.
  if (cache.cursor == 0 || cache.cursor_tamanho == 0 || cache.cursor_tamanho > ra::kCacheKeyBytes || cache.cache == 0 ||
      cache.cache_tamanho == 0 || cache.cache_tamanho > ra::kCacheBlockBytes || cache.count >= 65536) {
    return invalid_argument();
  }
  const auto* keys = reinterpret_cast<const u8*>(static_cast<std::uintptr_t>(cache.cursor));
  const auto* blocks = reinterpret_cast<const u8*>(static_cast<std::uintptr_t>(cache.cache));
  ra::TerrainCache out;
  // Keys and blocks are copied into the cache object, so the renderer does not depend on the
  // host's buffers after the call.
  out.keys.assign(keys, keys + cache.cursor_tamanho);
  out.blocks.assign(blocks, blocks + cache.cache_tamanho);
  if (cache.cursor_tamanho != ra::kCacheKeyBytes || cache.cache_tamanho != ra::kCacheBlockBytes || cache.count > 255) {
    return refuse(AbiError::render_input("terrain cache dimensions/cursor"));
  }
  // The cast loses nothing, because counts above 255 have already been refused.
  out.cursor = static_cast<u16>(cache.count);
  return out;
}

// Registers a renderer bound to a world that must still be there.
Outcome bind(u64 world, ov_core::render::Renderer renderer, uint64_t* out) {
  // The world is looked up here, after the renderer has been built, since it may have gone in the
  // meantime. The handle reaches the host only once the entry is stored, so a failure leaves the
  // output unchanged.
  return with_registry([&](Registry& r) -> Outcome {
    if (!r.world(world)) return refuse(AbiError::Kind::InvalidHandle);
    auto handle = r.take_handle();
    if (!handle) return refuse(std::move(handle).error());
    // The slot starts with its current renderer and no spare one. The world's handle is kept
    // beside it, and later calls use it to check that the world still exists.
    r.renderers.emplace(*handle, BoundRenderer{{std::move(renderer), std::nullopt}, world});
    *out = *handle;
    return {};
  });
}

}  // namespace

// A text in a fixed field of `size` bytes: at most size - 1 bytes, never
// ending inside a UTF-8 sequence, then zeros.
void fixed_text(std::string_view text, char* field, std::size_t size) {
  // Clearing the whole field first supplies the terminating zero and leaves no old bytes behind
  // the text. The size must be at least 1, because size - 1 would wrap around at 0.
  std::memset(field, 0, size);
  // For example, a field of 4 bytes and the text "abé" (61 62 C3 A9) start with n = 3. The byte
  // left out, A9, continues a sequence, so n drops to 2. C3 starts one, so the loop ends and "ab"
  // is stored. A text that fits whole never enters the loop.
  std::size_t n = std::min(text.size(), size - 1);
  // Cut back while the first byte left out continues a sequence.
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(field, text.data(), n);
}

}  // namespace ostvar_engine

using namespace ostvar_engine;  // NOLINT(google-build-using-namespace): the exports are global C functions

extern "C" {

uint32_t ov_render_contrato(void) { return OV_RENDER_CONTRATO; }

// Files are checked and loaded before the surface and the cache are examined, so with several bad
// arguments the file error is the one returned. An unknown world is reported last, by bind.
uint32_t ov_render_criar(uint64_t world, const OvRenderBytes* spans, uint32_t count, const OvRenderBytes* surface,
                         const OvRenderCache* cache, uint64_t* renderer) {
  return status([&]() -> Outcome {
    if (count != kNativeSpans || spans == nullptr || surface == nullptr || cache == nullptr || renderer == nullptr) {
      return invalid_argument();
    }
    auto files = render_spans(spans, count);
    if (!files) return refuse(std::move(files).error());
    auto digests = installed_digests();
    if (!digests) return refuse(std::move(digests).error());
    // The digests are obtained before this call because the loader takes them together with the
    // files.
    auto assets = ra::Assets::load(*files, *digests);
    if (!assets) return refuse(AbiError::render(assets.error()));
    auto initial = surface_span(surface);
    if (!initial) return refuse(std::move(initial).error());
    auto terrain = terrain_cache(*cache);
    if (!terrain) return refuse(std::move(terrain).error());
    // Assets and terrain are moved into the renderer and must not be used after this line.
    auto made = ov_core::render::Renderer::create(std::move(*assets), *initial, std::move(*terrain));
    if (!made) return refuse(AbiError::render(made.error()));
    return bind(world, std::move(*made), renderer);
  });
}

// Differs from ov_render_criar in two inputs: the shadow and lighting tables come from the world's
// memory, and the terrain cache is made from the loaded assets instead of being passed by the
// host.
uint32_t ov_render_criar_cd(uint64_t world, const OvRenderBytes* spans, uint32_t count, const OvRenderBytes* surface,
                            uint64_t* renderer) {
  return status([&]() -> Outcome {
    if (count != kCdSpans || spans == nullptr || surface == nullptr || renderer == nullptr) return invalid_argument();
    auto files = render_spans(spans, count);
    if (!files) return refuse(std::move(files).error());
    auto digests = installed_digests();
    if (!digests) return refuse(std::move(digests).error());
    // The shadow and lighting tables of the world's image, read under the lock.
    std::array<ov_core::Bytes, 2> tables;
    // The tables are copied out so that loading the assets does not need the world any more. The
    // world can be released between this block and bind, which is why bind looks it up again.
    const Outcome read = with_world(world, [&](World& w, Registry&) -> Outcome {
      auto image = w.render_memory();
      if (!image) return refuse(AbiError::engine(image.error()));
      const std::array<u32, 2> pointers = {ov_core::memory_map::kShadeTable, ov_core::memory_map::kLightingTable};
      // Each entry is a variable holding an address, so it takes one read for the pointer and a
      // second for the 256 bytes behind it.
      for (std::size_t i = 0; i < 2; ++i) {
        auto at = image->get().u32(pointers[i]);
        if (!at) return refuse(AbiError::engine(at.error()));
        auto bytes = image->get().read(*at, 256);
        if (!bytes) return refuse(AbiError::engine(bytes.error()));
        tables[i].assign(bytes->begin(), bytes->end());
      }
      return {};
    });
    // A failed read returns its own error unchanged, before any asset is loaded.
    if (!read) return read;
    // The shadow table becomes the eighth span and the lighting table the ninth, in the order of
    // the pointers above. The list holds views into the local array, which therefore has to
    // outlive the load.
    files->push_back(tables[0]);
    files->push_back(tables[1]);
    auto assets = ra::Assets::load(*files, *digests);
    if (!assets) return refuse(AbiError::render(assets.error()));
    // Must run before the assets are moved into the renderer below.
    auto terrain = (*assets)->initial_cache();
    if (!terrain) return refuse(AbiError::render(terrain.error()));
    auto initial = surface_span(surface);
    if (!initial) return refuse(std::move(initial).error());
    auto made = ov_core::render::Renderer::create(std::move(*assets), *initial, std::move(*terrain));
    if (!made) return refuse(AbiError::render(made.error()));
    return bind(world, std::move(*made), renderer);
  });
}

// Gives an existing renderer a new surface and terrain cache while its handle and its loaded
// assets stay in place. The host's data is checked and the cache copied before the registry is
// entered.
uint32_t ov_render_reset(uint64_t renderer, const OvRenderBytes* surface, const OvRenderCache* cache) {
  return status([&]() -> Outcome {
    if (surface == nullptr || cache == nullptr) return invalid_argument();
    auto initial = surface_span(surface);
    if (!initial) return refuse(std::move(initial).error());
    auto terrain = terrain_cache(*cache);
    if (!terrain) return refuse(std::move(terrain).error());
    return with_registry([&](Registry& r) -> Outcome {
      auto bound = r.renderer(renderer);
      if (!bound) return refuse(std::move(bound).error());
      // The renderer's entry can still be found when its world cannot. The call is then refused
      // with the same error as for an unknown handle.
      if (!r.world((*bound)->world)) return refuse(AbiError::Kind::InvalidHandle);
      if (auto reset = (*bound)->slot.current.reset(*initial, std::move(*terrain)); !reset) {
        return refuse(AbiError::render(reset.error()));
      }
      return {};
    });
  });
}

// The host passes no cache: it is rebuilt from the assets the renderer already holds, so the CD
// files are not needed again.
uint32_t ov_render_reset_cd(uint64_t renderer, const OvRenderBytes* surface) {
  return status([&]() -> Outcome {
    if (surface == nullptr) return invalid_argument();
    auto initial = surface_span(surface);
    if (!initial) return refuse(std::move(initial).error());
    return with_registry([&](Registry& r) -> Outcome {
      auto bound = r.renderer(renderer);
      if (!bound) return refuse(std::move(bound).error());
      if (!r.world((*bound)->world)) return refuse(AbiError::Kind::InvalidHandle);
      ov_core::render::Renderer& current = (*bound)->slot.current;
      // Built before the reset is called, so a failure here leaves the renderer untouched.
      auto terrain = current.assets().initial_cache();
      if (!terrain) return refuse(AbiError::render(terrain.error()));
      if (auto reset = current.reset(*initial, std::move(*terrain)); !reset) {
        return refuse(AbiError::render(reset.error()));
      }
      return {};
    });
  });
}

// Can be used as a size query: with valid length pointers and zero capacities it fills in both
// lengths and the count, then returns BufferTooSmall.
uint32_t ov_render_cache(uint64_t renderer, uint8_t* cursor, uint32_t cursor_capacity, uint8_t* cache,
                         uint32_t cache_capacity, uint32_t* cursor_length, uint32_t* cache_length, uint32_t* count) {
  return status([&]() -> Outcome {
    if (cursor_length == nullptr || cache_length == nullptr || count == nullptr) return invalid_argument();
    return with_registry([&](Registry& r) -> Outcome {
      auto bound = r.renderer(renderer);
      if (!bound) return refuse(std::move(bound).error());
      if (!r.world((*bound)->world)) return refuse(AbiError::Kind::InvalidHandle);
      const ra::TerrainCache& terrain = (*bound)->slot.current.cache();
      *cursor_length = static_cast<u32>(ra::kCacheKeyBytes);
      *cache_length = static_cast<u32>(ra::kCacheBlockBytes);
      *count = terrain.cursor;
      // Capacities are tested before the buffer pointers. A query with null buffers and zero
      // capacities thus gets BufferTooSmall, and null is an invalid argument only when the
      // capacities claim enough room.
      if (cursor_capacity < ra::kCacheKeyBytes || cache_capacity < ra::kCacheBlockBytes) {
        return refuse(AbiError::Kind::BufferTooSmall);
      }
      if (cursor == nullptr || cache == nullptr) return invalid_argument();
      std::memcpy(cursor, terrain.keys.data(), ra::kCacheKeyBytes);
      std::memcpy(cache, terrain.blocks.data(), ra::kCacheBlockBytes);
      return {};
    });
  });
}

// Does not ask for the world, unlike the other calls on a renderer, so a renderer can be released
// after its world has gone. Releasing the same handle twice gives InvalidHandle the second time.
uint32_t ov_render_liberar(uint64_t renderer) {
  return status([&]() -> Outcome {
    return with_registry([&](Registry& r) -> Outcome {
      if (r.renderers.erase(renderer) == 0) return refuse(AbiError::Kind::InvalidHandle);
      return {};
    });
  });
}

// Supplies the generation that ov_render_quadro expects. The host reads it here and passes it
// back, and the drawing is refused if the world's revision has moved on in between.
uint32_t ov_render_geracao(uint64_t world, uint64_t* generation, uint32_t* phase, uint32_t* counter) {
  return status([&]() -> Outcome {
    if (generation == nullptr || phase == nullptr || counter == nullptr) return invalid_argument();
    return with_world(world, [&](World& w, Registry&) -> Outcome {
      // The outputs are written only after this test, so a world with no frame leaves them
      // unchanged.
      if (!w.state().frame) return invalid_argument();
      *generation = w.revision();
      *phase = w.last_phase();
      *counter = w.state().frame->globals.frame_counter_1;
      return {};
    });
  });
}

// Draws for the exact world revision the host names. The checks run from handle to revision,
// phase, buffer sizes, pointers and earlier drawings, and the host's surface and palette are
// written only after the draw has succeeded.
uint32_t ov_render_quadro(uint64_t renderer, uint64_t generation, uint32_t kind, uint8_t* surface,
                          uint32_t surface_length, uint8_t* palette, uint32_t palette_length, OvRenderResult* result) {
  return status([&]() -> Outcome {
    if (result == nullptr || kind > 1) return invalid_argument();
    return with_registry([&](Registry& r) -> Outcome {
      auto bound = r.renderer(renderer);
      if (!bound) return refuse(std::move(bound).error());
      auto found = r.world((*bound)->world);
      if (!found) return refuse(std::move(found).error());
      World& w = **found;
      ov_core::render_request::Slot& slot = (*bound)->slot;
      // Compared before the phase, so a host that is behind learns that its generation is stale
      // rather than getting an invalid argument.
      if (w.revision() != generation) return refuse(AbiError::Kind::StaleGeneration);
      // A frame can be drawn only when the last phase was 1 or 3.
      if ((w.last_phase() != 1 && w.last_phase() != 3) || !w.state().frame) return invalid_argument();

      // The record starts as zeros and is built locally, then copied out in one piece, so the host
      // does not see a half-filled result. Fields that are not set, such as the stop texts of a
      // normal frame, stay zero.
      OvRenderResult record{};
      record.generation = generation;
      record.counter = w.state().frame->globals.frame_counter_1;
      record.width = ov_core::render::kSurfaceWidth;
      record.height = ov_core::render::kSurfaceHeight;
      record.pitch = ov_core::render::kSurfaceWidth;
      record.surface_bytes = ov_core::render::kSurfaceSize;
      record.palette_bytes = kPaletteBytes;
      record.format = 1;
      record.renderer_generation = slot.current.generation();
      // Here the host receives the record together with the error, so it can read the needed sizes
      // from it and call again with larger buffers.
      if (surface_length < ov_core::render::kSurfaceSize || palette_length < kPaletteBytes) {
        record.status = ov_common::code(StatusCode::BufferTooSmall);
        std::memcpy(result, &record, sizeof record);
        return refuse(AbiError::Kind::BufferTooSmall);
      }
      if (surface == nullptr || palette == nullptr) return invalid_argument();

      // A frame of this generation already drawn for the other kind, or a
      // receipt published for it, cannot be drawn again for this kind.
      const auto& receipt = w.render_receipt();
      const auto& cached = slot.current.cached_frame();
      // For example, after revision 7 was drawn with kind 0, asking for kind 1 at revision 7 is
      // refused, while kind 0 may be asked for again. Either the world's receipt or the renderer's
      // cached frame is enough to refuse.
      if ((receipt && receipt->revision == generation && receipt->render_kind != kind) ||
          (cached && cached->revision == generation && cached->hud != kind)) {
        return refuse(AbiError::render_input("World render receipt does not match this boundary/flags"));
      }
      // Execution mode 1 turns recording off. The setting has to be in place before the draw and
      // goes to the spare renderer too, so that both renderers of the slot agree.
      const bool records = w.execution_mode() != 1;
      slot.current.set_recording(records);
      if (slot.spare) slot.spare->set_recording(records);
      auto drawn = ov_core::render_request::draw(w, slot, generation, kind);
      if (!drawn) return refuse(AbiError::render(drawn.error()));

      const ov_core::render::Outcome& outcome = drawn->outcome;
      record.disposition = outcome.disposition;
      // Read again after the draw, because the value stored earlier describes the renderer before
      // it.
      record.renderer_generation = slot.current.generation();
      // A drawing that stopped still ends in success for the call, and its surface is copied as
      // well. The host has to look at the disposition and the stop fields to tell it from a
      // completed frame.
      if (outcome.stop_text) {
        record.stop_address = outcome.stop_address;
        fixed_text(ov_core::render::stop_routine(outcome.stop_address), record.stop_routine,
                   sizeof record.stop_routine);
        fixed_text(*outcome.stop_text, record.stop_detail, sizeof record.stop_detail);
      }
      // Surface and palette are fetched through the slot after the draw, so they belong to
      // whichever renderer is current by then.
      std::memcpy(surface, slot.current.surface().data(), ov_core::render::kSurfaceSize);
      std::memcpy(palette, slot.current.assets().palette().data(), kPaletteBytes);
      std::memcpy(result, &record, sizeof record);
      return {};
    });
  });
}

// Reads the observations kept with the cached frame and draws nothing. Without a cached frame the
// call succeeds with a count of 0 and leaves the destination alone.
uint32_t ov_render_observacoes(uint64_t renderer, OvObservation* destination, uint32_t capacity, uint32_t* count) {
  return status([&]() -> Outcome {
    if (count == nullptr) return invalid_argument();
    return with_registry([&](Registry& r) -> Outcome {
      auto bound = r.renderer(renderer);
      if (!bound) return refuse(std::move(bound).error());
      if (!r.world((*bound)->world)) return refuse(AbiError::Kind::InvalidHandle);
      const auto& cached = (*bound)->slot.current.cached_frame();
      if (!cached) {
        *count = 0;
        return {};
      }
      return copy_log(cached->outcome.observations, destination, capacity, count);
    });
  });
}

// The renderer generation is written even when no block is saved, so the host can tell which state
// of the renderer the answer belongs to.
uint32_t ov_render_fundo_salvo(uint64_t renderer, uint8_t* destination, uint32_t capacity, uint32_t* length,
                               uint32_t* base_address, uint64_t* renderer_generation) {
  return status([&]() -> Outcome {
    if (length == nullptr || base_address == nullptr || renderer_generation == nullptr) return invalid_argument();
    return with_registry([&](Registry& r) -> Outcome {
      auto bound = r.renderer(renderer);
      if (!bound) return refuse(std::move(bound).error());
      if (!r.world((*bound)->world)) return refuse(AbiError::Kind::InvalidHandle);
      const ov_core::render::Renderer& current = (*bound)->slot.current;
      *renderer_generation = current.generation();
      const auto& saved = current.saved_background();
      // Having no saved block is not an error: length and address are both set to 0.
      if (!saved) {
        *length = 0;
        *base_address = 0;
        return {};
      }
      // The length is reported in 32 bits, so a larger block is refused instead of having its size
      // cut.
      if (saved->bytes.size() > std::numeric_limits<u32>::max()) return refuse(AbiError::Kind::ResourceLimit);
      *base_address = saved->base;
      return copy_out(saved->bytes, destination, capacity, length);
    });
  });
}

}  // extern "C"
