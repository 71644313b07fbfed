/*
 * Fills a data directory from the engine's own output in two passes. `finish_directory` loads the
 * start image into a world, draws one picture and writes the render files with zeroed proof
 * tables. `record` then runs a session over such a directory and overwrites those tables with what
 * `observe` gathered in a `Recording`, phase by phase, and with the surface digests read from the
 * session's status. Both give up at the first failure and report it through `error`.
 */
#include "proof_recording.hpp"

#include <ostvar_engine.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "bridge/engine_manifests.hpp"
#include "bridge/live_session.hpp"
#include "common/bytes.hpp"
#include "common/file_io.hpp"

namespace ovtool::proof_recording {

namespace {

using ov_bridge::u32;
using ov_bridge::u8;

using ov_common::le::append_u32;
using ov_common::le::u32_at;

std::vector<u8> read(const std::filesystem::path& path) {
  auto r = ov_common::file_io::read_regular(path.string(), 256u << 20);
  return r.ok() ? std::move(r.bytes) : std::vector<u8>{};
}

std::string engine_error(const char* what, u32 rc) {
  char text[512] = "";
  u32 needed = 0;
  ov_erro_mensagem(text, sizeof text, &needed);
  return std::string(what) + ": status " + std::to_string(rc) + ": " + text;
}

u32 one() { return 1; }

// What the recording session saw.
struct Recording {
  // Three words a block: the two header words it has in the projection, then the offset of its
  // bytes there.
  std::vector<u8> entries;
  std::vector<u8> spans;
  // One 32-byte digest a phase, in phase order.
  std::vector<u8> states;
  std::vector<u8> projection;
  std::string error;
};

// Returns 0 to go on and 1 on failure. Only the order check sets `r.error`; for the other failures
// `record` falls back to the session's status message.
int observe(void* argument, ov_bridge::u64 world, u32 phase_index, u32) {
  auto& r = *static_cast<Recording*>(argument);
  // The buffer is kept from phase to phase: the engine projects the world
  // once a phase, and twice only when it has grown past the buffer.
  u32 needed = 0;
  u32 rc = ov_projetar_tudo(world, r.projection.data(), static_cast<u32>(r.projection.size()), &needed);
  if (rc == OV_ERRO_BUFFER_PEQUENO) {
    r.projection.assign(needed, 0);
    rc = ov_projetar_tudo(world, r.projection.data(), needed, &needed);
  }
  // The buffer never shrinks, so `needed` may be below its size; only the first `needed` bytes
  // belong to this phase.
  if (rc != OV_OK || needed > r.projection.size()) return 1;
  if (r.entries.empty()) {
    // The block table of the first projection, and one span over all of it.
    u32 at = 4;
    // A projection is a count word, then for each block two header words, the second its length,
    // and its bytes. With blocks of 16 and 8 bytes the headers lie at 4 and 28, so the offsets
    // recorded are 12 and 36.
    for (u32 i = 0; i < u32_at(r.projection.data()); ++i) {
      append_u32(r.entries, u32_at(r.projection.data() + at));
      append_u32(r.entries, u32_at(r.projection.data() + at + 4));
      append_u32(r.entries, at + 8);
      at += 8 + u32_at(r.projection.data() + at + 4);
    }
    append_u32(r.spans, 0);
    append_u32(r.spans, needed);
    append_u32(r.spans, 0);
  }
  // The digests already stored must match the index: phase 3 needs 96 bytes. A skipped or repeated
  // phase would shift every later digest in the table.
  if (r.states.size() != static_cast<std::size_t>(phase_index) * 32) {
    r.error = "phase index " + std::to_string(phase_index) + " out of order";
    return 1;
  }
  u8 digest[32];
  if (ov_bridge::projection_sha256(r.projection.data(), needed, r.spans.data(), 1, digest) != 0) return 1;
  r.states.insert(r.states.end(), digest, digest + 32);
  return 0;
}

// Writes one file of the directory durably.
bool write_file(const std::filesystem::path& dir, std::string_view name, std::span<const u8> bytes,
                std::string& error) {
  const std::string path = (dir / name).string();
  if (const int e = ov_common::file_io::write(path, bytes); e != 0) {
    error = ov_common::file_io::write_error(path, e);
    return false;
  }
  return true;
}

}  // namespace

ov_bridge::EngineTable library_with_version_stand_ins() {
  auto table = ov_bridge::library_engine();
  // Only an empty entry is filled, so a version function the library does provide stays in use.
  if (table.shell_version == nullptr) table.shell_version = &one;
  if (table.game_hud_background_version == nullptr) table.game_hud_background_version = &one;
  return table;
}

bool install_manifests(const std::filesystem::path& folder, std::string& error) {
  const auto problem = ov_bridge::install_engine_manifests(folder.string());
  if (!problem) return true;
  // An unreadable manifest's text is passed on whole, while a refusal gets the path and the
  // engine's code put before it.
  error = problem->kind == ov_bridge::ManifestProblem::Kind::unreadable
              ? problem->text
              : problem->path + ": the engine refuses it (" + std::to_string(problem->code) + "): " + problem->text;
  return false;
}

bool finish_directory(const std::filesystem::path& out, std::string& error) {
  // A world of the start image and a renderer of the CD's assets give the
  // terrain cache, the palette and the first surface.
  const auto s0 = read(out / "s0.bin");
  std::vector<OvBloco> blocks;
  // Walks the same layout `observe` reads. Each `OvBloco` holds an address inside `s0`, not a
  // copy, so `s0` must stay alive and unchanged until the blocks are loaded.
  for (u32 i = 0, at = 4; i < u32_at(s0.data()); ++i) {
    const u32 length = u32_at(s0.data() + at + 4);
    blocks.push_back(OvBloco{u32_at(s0.data() + at), length, reinterpret_cast<std::uintptr_t>(s0.data() + at + 8)});
    at += 8 + length;
  }
  // Zero marks a handle not yet made, so the cleanup below can tell which ones to release after a
  // failure at any step.
  ov_bridge::u64 world = 0;
  ov_bridge::u64 renderer = 0;
  // Names the engine call under way for the error text. Once `rc` is not `OV_OK` the later calls
  // are skipped and `step` keeps the name of the one that failed.
  const char* step = "ov_criar_mundo";
  u32 rc = ov_criar_mundo(OV_VERSAO, 20, 0, &world);
  if (rc == OV_OK) {
    step = "ov_carregar_blocos";
    rc = ov_carregar_blocos(world, blocks.data(), static_cast<u32>(blocks.size()));
  }
  std::vector<std::vector<u8>> assets;
  std::vector<OvRenderBytes> spans;
  // Growing `assets` moves the inner vectors but not their heap buffers, so the addresses already
  // put in `spans` stay valid.
  for (int i = 0; i < 7; ++i) {
    assets.push_back(read(out / ("asset" + std::to_string(i) + ".bin")));
    spans.push_back(OvRenderBytes{reinterpret_cast<std::uintptr_t>(assets.back().data()),
                                  static_cast<u32>(assets.back().size()), 0});
  }
  // Serves twice: zeroed, as the picture the renderer starts from, and later as the target of the
  // drawn frame.
  std::vector<u8> surface(ov_bridge::kSurfaceBytes, 0);
  const OvRenderBytes initial{reinterpret_cast<std::uintptr_t>(surface.data()), ov_bridge::kSurfaceBytes, 0};
  if (rc == OV_OK) {
    step = "ov_render_criar_cd";
    rc = ov_render_criar_cd(world, spans.data(), 7, &initial, &renderer);
  }
  std::vector<u8> keys(1024), cache(270336), palette(768);
  u32 keys_length = 0, cache_length = 0, count = 0;
  if (rc == OV_OK) step = "ov_render_cache";
  if (rc == OV_OK)
    rc = ov_render_cache(renderer, keys.data(), 1024, cache.data(), 270336, &keys_length, &cache_length, &count);
  ov_bridge::u64 generation = 0;
  u32 phase = 0, counter = 0;
  if (rc == OV_OK) {
    // A picture is drawn of a world past its load phase, run as a session in
    // play runs it: with the host's input (no key held), so a stage whose
    // units are at work from the load has the player's runtime they need.
    OvFrameInput frame{};
    frame.words[2] = 0x60076000u;
    frame.words[3] = 1;
    frame.words[10] = 0x2007EC0u;
    frame.words[14] = 0x3000000u;
    OvHostInput host{};
    host.size = sizeof host;
    host.flags = OV_ENTRADA_TEXTOS | OV_ENTRADA_SONS;
    step = "ov_execucao_definir";
    rc = ov_execucao_definir(world, 1);
    if (rc == OV_OK) {
      step = "ov_load_tail_entrada_v1";
      rc = ov_load_tail_entrada_v1(world, &frame, &host);
    }
  }
  if (rc == OV_OK) {
    step = "ov_render_geracao";
    // The draw call takes this generation, so it is read after the load tail has run.
    rc = ov_render_geracao(world, &generation, &phase, &counter);
  }
  OvRenderResult result{};
  if (rc == OV_OK) step = "ov_render_quadro";
  if (rc == OV_OK) rc = ov_render_quadro(renderer, generation, 1, surface.data(), 480000, palette.data(), 768, &result);
  // Fetched before the releases, so that no other engine call comes between the failure and its
  // message.
  if (rc != OV_OK) error = engine_error(step, rc);
  // The renderer was made from the world, so it is released first.
  if (renderer != 0) ov_render_liberar(renderer);
  if (world != 0) ov_liberar_mundo(world);
  if (rc != OV_OK) return false;
  // The buffers were passed at full capacity; cut them to the lengths the engine reported, or the
  // files would end in unused zeros.
  keys.resize(keys_length);
  cache.resize(cache_length);
  std::vector<u8> cursor;
  append_u32(cursor, count);
  const std::vector<u8> entry(12, 0);
  // The twelve zero bytes make one three-word record for each of the entries and spans tables. The
  // 257 states fit 128 surfaces: one phase for the load and two for each frame, 2 × 128 + 1.
  return write_file(out, "keys.bin", keys, error) && write_file(out, "cache.bin", cache, error) &&
         write_file(out, "cursor.bin", cursor, error) && write_file(out, "palette.bin", palette, error) &&
         write_file(out, "surface.bin", surface, error) && write_file(out, "entries.bin", entry, error) &&
         write_file(out, "spans.bin", entry, error) &&
         write_file(out, "states.bin", std::vector<u8>(257 * 32, 0), error) &&
         write_file(out, "surfaces.bin", std::vector<u8>(128 * 32, 0), error);
}

bool record(const std::filesystem::path& dir, std::uint32_t frames, bool end_stop, std::string& error) {
  char text[512] = "";
  std::unique_ptr<ov_bridge::LiveSession, void (*)(ov_bridge::LiveSession*)> s(
      ov_bridge::live_create_with(library_with_version_stand_ins(), dir.c_str(), text, sizeof text),
      &ov_bridge::live_free);
  if (s == nullptr) {
    error = text;
    return false;
  }
  if (ov_bridge::live_validation(s.get(), 1) != 0) {
    error = "validation mode refused";
    return false;
  }
  // Nothing is checked: every state goes to the observer, every surface
  // digest into the status.
  ov_bridge::live_audit_window(s.get(), 0);
  s->surface_proof_count = 0;
  Recording r;
  std::vector<u8> surfaces;
  // Pass 0 is the load, whose surface digest is not kept. With `frames` at 3 there are four
  // advances, giving 7 states and 3 surfaces.
  for (u32 f = 0; f <= frames; ++f) {
    if (ov_bridge::live_advance(s.get(), &observe, &r) != 0) {
      error = r.error.empty() ? std::string(s->status.message) : r.error;
      return false;
    }
    if (f > 0) surfaces.insert(surfaces.end(), s->status.surface_sha, s->status.surface_sha + 32);
  }
  // A digest no frame draws (every byte 0xFF) after the recorded ones.
  if (end_stop) surfaces.insert(surfaces.end(), 32, 0xFF);
  // Reached only when the whole run succeeded, so a run that stops early leaves the directory's
  // earlier tables as they were.
  return write_file(dir, "entries.bin", r.entries, error) && write_file(dir, "spans.bin", r.spans, error) &&
         write_file(dir, "states.bin", r.states, error) && write_file(dir, "surfaces.bin", surfaces, error);
}

}  // namespace ovtool::proof_recording
