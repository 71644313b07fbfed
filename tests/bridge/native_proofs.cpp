#include "native_proofs.hpp"

#include <cstring>
#include <memory>

#include "bridge/events_mapping.hpp"
#include "common/bytes.hpp"
#include "common/file_io.hpp"
#include "testkit/native_directory.hpp"
#include "testkit/stage_message_movie.hpp"
#include "testkit/synthetic_cd.hpp"

namespace native_proofs {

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
  std::vector<u8> entries;
  std::vector<u8> spans;
  std::vector<u8> states;
  std::vector<u8> projection;
  std::string error;
};

int observe(void* argument, ov_bridge::u64 world, u32 phase_index, u32) {
  auto& r = *static_cast<Recording*>(argument);
  u32 needed = 0;
  if (ov_projetar_tudo(world, nullptr, 0, &needed) != OV_ERRO_BUFFER_PEQUENO) return 1;
  r.projection.assign(needed, 0);
  if (ov_projetar_tudo(world, r.projection.data(), needed, &needed) != OV_OK) return 1;
  if (r.entries.empty()) {
    // The block table of the first projection, and one span over all of it.
    u32 at = 4;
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
  if (r.states.size() != static_cast<std::size_t>(phase_index) * 32) {
    r.error = "phase index " + std::to_string(phase_index) + " out of order";
    return 1;
  }
  u8 digest[32];
  if (ov_bridge::projection_sha256(r.projection.data(), r.projection.size(), r.spans.data(), 1, digest) != 0) return 1;
  r.states.insert(r.states.end(), digest, digest + 32);
  return 0;
}

}  // namespace

ov_bridge::EngineTable library_with_version_stand_ins() {
  auto table = ov_bridge::library_engine();
  if (table.shell_version == nullptr) table.shell_version = &one;
  if (table.game_hud_background_version == nullptr) table.game_hud_background_version = &one;
  return table;
}

bool install_manifests(const std::filesystem::path& cd, std::string& error) {
  const auto render = read(cd / "manifests" / "render-assets.json");
  const auto sound = read(cd / "manifests" / "sound-library.json");
  if (render.empty() || sound.empty()) {
    error = "the CD's manifests cannot be read";
    return false;
  }
  if (const u32 rc = ov_instalar_manifesto_render_v1(render.data(), static_cast<u32>(render.size())); rc != OV_OK) {
    error = engine_error("render manifest", rc);
    return false;
  }
  if (const u32 rc = ov_instalar_manifesto_som_v1(sound.data(), static_cast<u32>(sound.size())); rc != OV_OK) {
    error = engine_error("sound manifest", rc);
    return false;
  }
  return true;
}

bool write_directory(const std::filesystem::path& cd, const std::string& stage, const std::filesystem::path& out,
                     std::string& error) {
  return ov_test::native_directory::write(cd, stage, out, error) && finish_directory(out, error);
}

bool finish_directory(const std::filesystem::path& out, std::string& error) {
  namespace nd = ov_test::native_directory;
  // A world of the start image and a renderer of the CD's assets give the
  // terrain cache, the palette and the first surface.
  const auto s0 = read(out / "s0.bin");
  std::vector<OvBloco> blocks;
  for (u32 i = 0, at = 4; i < u32_at(s0.data()); ++i) {
    const u32 length = u32_at(s0.data() + at + 4);
    blocks.push_back(OvBloco{u32_at(s0.data() + at), length, reinterpret_cast<std::uintptr_t>(s0.data() + at + 8)});
    at += 8 + length;
  }
  ov_bridge::u64 world = 0;
  ov_bridge::u64 renderer = 0;
  const char* step = "ov_criar_mundo";
  u32 rc = ov_criar_mundo(OV_VERSAO, 20, 0, &world);
  if (rc == OV_OK) {
    step = "ov_carregar_blocos";
    rc = ov_carregar_blocos(world, blocks.data(), static_cast<u32>(blocks.size()));
  }
  std::vector<std::vector<u8>> assets;
  std::vector<OvRenderBytes> spans;
  for (int i = 0; i < 7; ++i) {
    assets.push_back(read(out / ("asset" + std::to_string(i) + ".bin")));
    spans.push_back(OvRenderBytes{reinterpret_cast<std::uintptr_t>(assets.back().data()),
                                  static_cast<u32>(assets.back().size()), 0});
  }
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
    rc = ov_render_geracao(world, &generation, &phase, &counter);
  }
  OvRenderResult result{};
  if (rc == OV_OK) step = "ov_render_quadro";
  if (rc == OV_OK) rc = ov_render_quadro(renderer, generation, 1, surface.data(), 480000, palette.data(), 768, &result);
  if (rc != OV_OK) error = engine_error(step, rc);
  if (renderer != 0) ov_render_liberar(renderer);
  if (world != 0) ov_liberar_mundo(world);
  if (rc != OV_OK) return false;
  keys.resize(keys_length);
  cache.resize(cache_length);
  std::vector<u8> cursor;
  append_u32(cursor, count);
  const std::vector<u8> entry(12, 0);
  return nd::write_file(out, "keys.bin", keys, error) && nd::write_file(out, "cache.bin", cache, error) &&
         nd::write_file(out, "cursor.bin", cursor, error) && nd::write_file(out, "palette.bin", palette, error) &&
         nd::write_file(out, "surface.bin", surface, error) && nd::write_file(out, "entries.bin", entry, error) &&
         nd::write_file(out, "spans.bin", entry, error) &&
         nd::write_file(out, "states.bin", std::vector<u8>(257 * 32, 0), error) &&
         nd::write_file(out, "surfaces.bin", std::vector<u8>(128 * 32, 0), error);
}

bool record(const std::filesystem::path& dir, std::uint32_t frames, std::string& error) {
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
  for (u32 f = 0; f <= frames; ++f) {
    if (ov_bridge::live_advance(s.get(), &observe, &r) != 0) {
      error = r.error.empty() ? std::string(s->status.message) : r.error;
      return false;
    }
    if (f > 0) surfaces.insert(surfaces.end(), s->status.surface_sha, s->status.surface_sha + 32);
  }
  namespace nd = ov_test::native_directory;
  return nd::write_file(dir, "entries.bin", r.entries, error) && nd::write_file(dir, "spans.bin", r.spans, error) &&
         nd::write_file(dir, "states.bin", r.states, error) && nd::write_file(dir, "surfaces.bin", surfaces, error);
}

ov_bridge::LiveSession* mission_session(const std::filesystem::path& cd, const char* mission, std::string& error) {
  if (!ov_test::write_synthetic_cd(cd, error) || !install_manifests(cd, error)) return nullptr;
  const std::string mapping = "C:\\OSTVAR";
  char text[512] = "";
  ov_bridge::LiveSession* s = ov_bridge::live_create_mission_host_v1(
      cd.c_str(), mission, 1, reinterpret_cast<const ov_bridge::u8*>(mapping.data()),
      static_cast<ov_bridge::u32>(mapping.size()), text, sizeof text);
  if (s == nullptr) error = text;
  return s;
}

bool recorded_directory(const std::filesystem::path& work, const std::filesystem::path& native, std::uint32_t frames,
                        std::string& error) {
  const std::filesystem::path cd = work / "cd";
  return ov_test::write_synthetic_cd(cd, error) && install_manifests(cd, error) &&
         write_directory(cd, "MONDE01.ETA", native, error) && record(native, frames, error);
}

ov_bridge::LiveSession* movie_stage_session(const std::filesystem::path& dir, std::string& error) {
  std::vector<std::string> written;
  const auto cd = dir / "cd";
  if (!ov_test::write_synthetic_cd(cd, error) || !ov_test::write_event_movies(cd, written, error) ||
      !install_manifests(cd, error))
    return nullptr;
  const std::string mapping = ov_bridge::kEventsMapping;
  char problem[512] = "";
  ov_bridge::LiveSession* s = ov_bridge::live_create_mission_host_v1(
      cd.c_str(), ov_test::kMessageMovieStageName, 1, reinterpret_cast<const ov_bridge::u8*>(mapping.data()),
      static_cast<ov_bridge::u32>(mapping.size()), problem, sizeof problem);
  if (s == nullptr) error = problem;
  return s;
}

}  // namespace native_proofs
