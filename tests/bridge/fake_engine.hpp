// A scripted engine for the bridge's tests: versions, status codes and error
// text set by the test, and a record of what the bridge handed in.
#pragma once

#include "bridge/live_session.hpp"
#include "common/bytes.hpp"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fake_engine {

using ov_common::le::append_u32;

// Memory blocks {address, bytes} as s0.bin and a projection hold them: the
// count, then per block its address, length and bytes.
inline std::vector<std::uint8_t> blocks_file(
    const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& blocks) {
  // One block of eight bytes at 0x1000 gives 20 bytes: the count 1, the address, the length 8,
  // then the eight bytes. An empty list still gives a count of 0. Blocks keep the order the test
  // gave; nothing here sorts them or checks for overlap.
  std::vector<std::uint8_t> out;
  append_u32(out, static_cast<std::uint32_t>(blocks.size()));
  for (const auto& [address, bytes] : blocks) {
    append_u32(out, address);
    append_u32(out, static_cast<std::uint32_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// Settings made by a test and records written by the fake functions share this one object, and
// table() replaces it whole, so both start from these defaults for each new session.
struct Script {
  // Versions the fake reports.
  std::uint32_t shell = 1, salvar = 1, background = 1, versao = OV_VERSAO, render = OV_RENDER_CONTRATO, missao = 1;
  // Status codes of the calls that create and load.
  std::uint32_t criar_rc = OV_OK, blocos_rc = OV_OK, render_rc = OV_OK;
  std::string error_text;
  // The render generation and the result the fake renderer gives.
  std::uint32_t geracao_rc = OV_OK, quadro_rc = OV_OK;
  // render_geracao reports this number, while render_quadro hands out the one inside `result`.
  // They agree at 41 only by their defaults; a test that changes one must change the other if they
  // are to match.
  std::uint64_t generation = 41;
  OvRenderResult result = drawn(41);
  std::uint8_t paint = 0x5A;
  // Input steps: their status, and the player events of the last step.
  std::uint32_t entrada_rc = OV_OK, eventos_rc = OV_OK;
  std::vector<OvPlayerEvent> player_events;
  std::uint32_t reported_count = 0xFFFFFFFFu;  // else the count the fake reports
  std::vector<std::uint32_t> phases_run;
  // Plain phases run, the world's memory projection and the screen the world
  // asks for; a phase changes the projection's last byte.
  std::vector<std::uint32_t> plain_phases;
  // Empty by default: projetar_tudo then needs 0 bytes and passo_quadro has no last byte to
  // change.
  std::vector<std::uint8_t> projection;
  std::uint32_t projections = 0;  // calls that built the projection
  std::uint32_t screen = 0;
  // Holds 99 until execucao_definir is called, so a call with mode 0 can be told from no call.
  std::uint32_t execution_mode = 99;
  // Saved phases a loaded game still holds (2 or 3 each).
  std::vector<std::uint32_t> saved_phases;
  // The phase passo_pendente took last; while it is 0, render_geracao reports phase 3 instead.
  std::uint32_t saved_phase_done = 0;
  std::uint32_t autosaves = 0;
  // The world's rules word and the order queue of unit 5.
  std::uint32_t rules = 0;
  std::vector<std::uint16_t> queue;  // written over the surface's first byte and the palette's last

  // The sizes belong together: a pitch of 800 bytes times 600 rows is the 480000 surface bytes,
  // and render_quadro's write to palette[767] is the last of the 768 palette bytes. Change one and
  // the others must follow.
  static OvRenderResult drawn(std::uint64_t generation) {
    OvRenderResult r{};
    r.generation = generation;
    r.width = 800;
    r.height = 600;
    r.pitch = 800;
    r.surface_bytes = 480000;
    r.palette_bytes = 768;
    r.format = 1;
    r.disposition = 1;
    return r;
  }

  // What the bridge handed in.
  std::uint32_t criar_version = 0, criar_tick_rate = 0, criar_base_ms = 0;
  // A copied OvBloco holds only the caller's address in `dados`, which may not outlive the call,
  // so the bytes themselves are copied into block_bytes at the same index.
  std::vector<OvBloco> blocks;
  std::vector<std::vector<std::uint8_t>> block_bytes;
  std::uint32_t span_count = 0, surface_length = 0, cache_count = 0, cursor_length = 0, cache_length = 0;
  std::vector<std::uint64_t> freed_worlds, freed_renderers;
  std::uint32_t load_tail_keys = 0;
};

// Inline, so that every source file including this header shares the same object.
inline Script script;

inline std::uint32_t shell_version() { return script.shell; }
inline std::uint32_t salvar_versao() { return script.salvar; }
inline std::uint32_t background_version() { return script.background; }
inline std::uint32_t versao() { return script.versao; }
inline std::uint32_t render_contrato() { return script.render; }
inline std::uint32_t missao_versao() { return script.missao; }

// The size counts the closing zero, so an empty text needs 1 byte. It is written before the
// capacity is tested, which lets a caller ask with a small buffer, then call again with enough
// room.
inline std::uint32_t erro_mensagem(char* destination, std::uint32_t capacity, std::uint32_t* needed) {
  *needed = static_cast<std::uint32_t>(script.error_text.size() + 1);
  if (capacity < *needed) return OV_ERRO_BUFFER_PEQUENO;
  std::memcpy(destination, script.error_text.c_str(), *needed);
  return OV_OK;
}

inline std::uint32_t criar_mundo(std::uint32_t version, std::uint32_t tick_rate, std::uint32_t base_ms,
                                 std::uint64_t* world) {
  // Recorded before the scripted refusal, so a test can check the arguments of a failed creation
  // too. The world handle is written only on success.
  script.criar_version = version;
  script.criar_tick_rate = tick_rate;
  script.criar_base_ms = base_ms;
  if (script.criar_rc != OV_OK) return script.criar_rc;
  *world = 7;
  return OV_OK;
}

inline std::uint32_t carregar_blocos(std::uint64_t, const OvBloco* blocks, std::uint32_t count) {
  // Blocks add up over several calls and are recorded even when blocos_rc makes the load fail.
  for (std::uint32_t i = 0; i < count; ++i) {
    script.blocks.push_back(blocks[i]);
    // The interface hands a block's bytes as their address.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(  // NOLINT(performance-no-int-to-ptr)
        static_cast<std::uintptr_t>(blocks[i].dados));
    script.block_bytes.emplace_back(bytes, bytes + blocks[i].tamanho);
  }
  return script.blocos_rc;
}

inline std::uint32_t render_criar(std::uint64_t, const OvRenderBytes*, std::uint32_t count,
                                  const OvRenderBytes* surface, const OvRenderCache* cache, std::uint64_t* renderer) {
  // `surface` and `cache` are read before the status is looked at, so both must point to something
  // even in a test that scripts a refusal.
  script.span_count = count;
  script.surface_length = surface->tamanho;
  script.cache_count = cache->count;
  script.cursor_length = cache->cursor_tamanho;
  script.cache_length = cache->cache_tamanho;
  if (script.render_rc != OV_OK) return script.render_rc;
  *renderer = 9;
  return OV_OK;
}

inline std::uint32_t render_geracao(std::uint64_t, std::uint64_t* generation, std::uint32_t* phase,
                                    std::uint32_t* counter) {
  // On a refusal none of the three outputs is written.
  if (script.geracao_rc != OV_OK) return script.geracao_rc;
  *generation = script.generation;
  *phase = script.saved_phase_done != 0 ? script.saved_phase_done : 3;
  *counter = 77;
  return OV_OK;
}

inline std::uint32_t render_quadro(std::uint64_t, std::uint64_t, std::uint32_t, std::uint8_t* surface, std::uint32_t,
                                   std::uint8_t* palette, std::uint32_t, OvRenderResult* result) {
  if (script.quadro_rc != OV_OK) return script.quadro_rc;
  // Only the first surface byte and the last palette byte are painted, enough to show that both
  // buffers reached the caller. The lengths are ignored, so the palette must have 768 bytes.
  surface[0] = script.paint;
  palette[767] = script.paint;
  *result = script.result;
  return OV_OK;
}

inline std::uint32_t passo_quadro_entrada(std::uint64_t, std::uint32_t phase, OvFrameInput* input,
                                          const OvHostInput* host) {
  // The phase is noted before the refusal, so phases_run lists attempts, not successes.
  script.phases_run.push_back(phase);
  if (script.entrada_rc != OV_OK) return script.entrada_rc;
  // Phase 2 alone reads the host input, and passes on just its position.
  if (phase == 2) {
    input->words[0] = host->x;
    input->words[1] = host->y;
  }
  return OV_OK;
}

inline std::uint32_t eventos_entrada(std::uint64_t, OvPlayerEvent* destination, std::uint32_t capacity,
                                     std::uint32_t* count) {
  // Capacity is compared with the true number of events, not the reported one. With one event and
  // reported_count 3, one event is copied and the caller is told 3.
  const auto n = static_cast<std::uint32_t>(script.player_events.size());
  *count = script.reported_count != 0xFFFFFFFFu ? script.reported_count : n;
  if (script.eventos_rc != OV_OK) return script.eventos_rc;
  if (n > capacity) return OV_ERRO_BUFFER_PEQUENO;
  if (n > 0) std::memcpy(destination, script.player_events.data(), n * sizeof(OvPlayerEvent));
  return OV_OK;
}

inline std::uint32_t passo_quadro(std::uint64_t, std::uint32_t phase, OvFrameInput*) {
  script.plain_phases.push_back(phase);
  // This happens even when entrada_rc reports a failure. The byte wraps from 255 to 0, and the
  // test for empty is needed because back() on an empty vector is undefined.
  if (!script.projection.empty()) script.projection.back() = static_cast<std::uint8_t>(script.projection.back() + 1);
  return script.entrada_rc;
}

inline std::uint32_t load_tail(std::uint64_t, OvFrameInput*, const OvHostInput* host) {
  // Phase 1 goes into the same list as passo_quadro_entrada's phases, so a test sees the order of
  // the two.
  script.phases_run.push_back(1);
  script.load_tail_keys = host->key_count;
  return script.entrada_rc;
}

inline std::uint32_t projetar_tudo(std::uint64_t, std::uint8_t* destination, std::uint32_t capacity,
                                   std::uint32_t* needed) {
  // Counts calls, not copies: asking for the size with a short buffer and then copying makes 2.
  script.projections += 1;
  *needed = static_cast<std::uint32_t>(script.projection.size());
  if (capacity < *needed) return OV_ERRO_BUFFER_PEQUENO;
  if (*needed > 0) std::memcpy(destination, script.projection.data(), *needed);
  return OV_OK;
}

inline std::uint32_t missao_tela(std::uint64_t, std::uint32_t* screen) {
  *screen = script.screen;
  return OV_OK;
}

inline std::uint32_t execucao_definir(std::uint64_t, std::uint32_t mode) {
  script.execution_mode = mode;
  return OV_OK;
}

inline std::uint32_t autosalvar_inicio_fase(std::uint64_t, const OvFrameInput*) {
  ++script.autosaves;
  return OV_OK;
}

inline std::uint32_t quantidade_pendente(std::uint64_t, std::uint32_t* count) {
  *count = static_cast<std::uint32_t>(script.saved_phases.size());
  return OV_OK;
}

inline std::uint32_t passo_pendente(std::uint64_t, OvFrameInput*) {
  // Phases leave from the front. With {2, 3} the first call sets saved_phase_done to 2, the second
  // to 3, and a third is refused and leaves it at 3.
  if (script.saved_phases.empty()) return OV_ERRO_ARGUMENTO;
  script.saved_phase_done = script.saved_phases.front();
  script.saved_phases.erase(script.saved_phases.begin());
  return OV_OK;
}

inline std::uint32_t regras(std::uint64_t, std::uint32_t* rules) {
  *rules = script.rules;
  return OV_OK;
}

inline std::uint32_t regras_definir(std::uint64_t, std::uint32_t rules) {
  // Words 0 to 3 are stored; 4 or more is refused and the old word stays.
  if (rules > 3) return OV_ERRO_ARGUMENTO;
  script.rules = rules;
  return OV_OK;
}

inline std::uint32_t fila_ordens(std::uint64_t, std::uint32_t unit, std::uint16_t* destination, std::uint32_t capacity,
                                 std::uint32_t* count) {
  // Another unit is refused before the count is written, so the caller's count keeps its old
  // value. For unit 5 the count is in 16-bit entries, not bytes.
  if (unit != 5) return OV_ERRO_ARGUMENTO;
  *count = static_cast<std::uint32_t>(script.queue.size());
  if (capacity < *count) return OV_ERRO_BUFFER_PEQUENO;
  std::memcpy(destination, script.queue.data(), script.queue.size() * sizeof(std::uint16_t));
  return OV_OK;
}

inline std::uint32_t liberar_mundo(std::uint64_t world) {
  // Nothing checks the handle, so releasing a world twice shows as two entries.
  script.freed_worlds.push_back(world);
  return OV_OK;
}

inline std::uint32_t render_liberar(std::uint64_t renderer) {
  script.freed_renderers.push_back(renderer);
  return OV_OK;
}

// A fresh script and the table over it.
inline ov_bridge::EngineTable table() {
  // Whatever a test scripted earlier is lost here, so settings belong after the call to table() or
  // session().
  script = Script{};
  // Event movie entries and the front-end screens' calls are not filled in below; a test that
  // reaches them assigns its own functions after session().
  ov_bridge::EngineTable e;
  e.shell_version = &shell_version;
  e.salvar_versao = &salvar_versao;
  e.game_hud_background_version = &background_version;
  e.versao = &versao;
  e.render_contrato = &render_contrato;
  e.missao_versao = &missao_versao;
  e.erro_mensagem = &erro_mensagem;
  e.criar_mundo = &criar_mundo;
  e.carregar_blocos = &carregar_blocos;
  e.render_criar = &render_criar;
  e.liberar_mundo = &liberar_mundo;
  e.render_geracao = &render_geracao;
  e.render_quadro = &render_quadro;
  e.passo_quadro_entrada = &passo_quadro_entrada;
  e.eventos_entrada = &eventos_entrada;
  e.regras = &regras;
  e.regras_definir = &regras_definir;
  e.fila_ordens = &fila_ordens;
  e.render_liberar = &render_liberar;
  e.passo_quadro = &passo_quadro;
  e.load_tail_entrada = &load_tail;
  e.projetar_tudo = &projetar_tudo;
  e.missao_tela = &missao_tela;
  e.execucao_definir = &execucao_definir;
  e.autosalvar_inicio_fase = &autosalvar_inicio_fase;
  e.entrada_quantidade_pendente = &quantidade_pendente;
  e.entrada_passo_pendente = &passo_pendente;
  return e;
}

// A session as creation leaves it, over a fresh script and without files:
// world 7, renderer 9, before its first advance, on a clock that moves 5 ns
// a reading.
inline std::unique_ptr<ov_bridge::LiveSession> session() {
  auto s = std::make_unique<ov_bridge::LiveSession>();
  s->engine = table();
  // The same handles criar_mundo and render_criar give, so freed_worlds and freed_renderers can be
  // checked against 7 and 9 either way.
  s->world = 7;
  s->renderer = 9;
  s->status.phase_index = -1;
  s->clock_ns = [] {
    // Static, so all sessions of the test program share it and a fresh script does not reset it.
    // Tests can count on steps of 5 between readings, not on the first value.
    static ov_bridge::u64 now = 0;
    return now += 5;
  };
  return s;
}

}  // namespace fake_engine
