#include "bridge/engine_table.hpp"
#include "bridge/live_session.hpp"
#include "common/bytes.hpp"
#include "common/front_end_screens.hpp"

#include "bridge/event_movie_table.hpp"

#include "live_steps.hpp"
#include "native_files.hpp"

#include <cstring>
#include <new>

namespace ov_bridge {

namespace {

using live_steps::kGamePhase;
using live_steps::kHumanInputFrom;
using live_steps::kInputPhase;
using live_steps::kLoadPhase;

// The world's render generation, the phase of its last step and its frame
// counter; a failure stops the session under `label`.
struct Generation {
  u64 generation = 0;
  u32 phase = 0;
  u32 counter = 0;
};
int read_generation(LiveSession& s, const char* label, Generation& out) {
  if (const u32 rc = s.engine.render_geracao(s.world, &out.generation, &out.phase, &out.counter); rc != OV_OK)
    return live_fail(s, label, static_cast<int>(rc));
  return 0;
}

int stop_missing(LiveSession& s, const char* export_name) {
  return live_stop(s, missing_export(export_name), kRefused);
}

using live_steps::set_error;

// Once a world has its events, it gets the event movie table; a table it
// cannot have leaves its text in the session's error, and the stage plays
// without event movies.
int with_movie_table(LiveSession& s, u32 events_loaded) {
  if (events_loaded == OV_OK) live_event_flc_declare(s);
  return static_cast<int>(events_loaded);
}

// The load phase of the stage's first advance: in play with the keys held at
// that moment as the frames see them (a key pressed before the first advance
// is pressed in the first frame, with its message), plainly otherwise.
int load_phase(LiveSession& s) {
  const u64 start = live_steps::now(s);
  u32 rc = OV_OK;
  if (s.play != 0) {
    if (s.engine.load_tail_entrada == nullptr) return stop_missing(s, "ov_load_tail_entrada_v1");
    u32 keys = 0;
    for (u32 k = 0; k < kHostKeyCount; ++k)
      if (s.keys_seen[k] != 0) s.host_keys[keys++] = OvKeyState{k, static_cast<u32>(s.keys_seen[k])};
    OvHostInput host{};
    host.size = sizeof host;
    host.flags = OV_ENTRADA_TEXTOS | OV_ENTRADA_SONS;
    host.keys = keys > 0 ? reinterpret_cast<std::uintptr_t>(s.host_keys.data()) : 0;
    host.key_count = keys;
    rc = s.engine.load_tail_entrada(s.world, &s.frame_context, &host);
  } else {
    if (s.engine.passo_quadro == nullptr) return stop_missing(s, "ov_passo_quadro");
    rc = s.engine.passo_quadro(s.world, kLoadPhase, &s.frame_context);
  }
  s.status.logic_ns += live_steps::now(s) - start;
  if (rc != OV_OK) return live_fail(s, "load_tail", static_cast<int>(rc));
  // The frame words the stage's frames start from.
  for (int w = 3; w <= 10; ++w) s.frame_context.words[w] = s.frame_template.words[w];
  return 0;
}

// Whether the world asks for a screen the application serves over play (the
// pause menu or the stage result), whose picture the game's drawing does not
// compose.
int screen_over_play(LiveSession& s, bool& over) {
  if (s.engine.missao_tela == nullptr) return stop_missing(s, "ov_missao_tela");
  u32 screen = 0;
  if (const u32 rc = s.engine.missao_tela(s.world, &screen); rc != OV_OK)
    return live_fail(s, "tela da campanha", static_cast<int>(rc));
  over = screen == ov_common::FrontEndScreen::StageResult || screen == ov_common::FrontEndScreen::PauseMenu;
  return 0;
}

int first_advance(LiveSession& s, PhaseObserver observer, void* argument) {
  if (const int rc = load_phase(s); rc != 0) return rc;
  if (s.validation != 0) return live_steps::prove_state(s, 0, kLoadPhase, observer, argument);
  if (s.play_presentation != 0) {
    // A stage whose start already asks for a screen over play (a key held
    // into it) keeps the picture it has, the gameplay background, as the
    // frames do under such a screen.
    bool over = false;
    if (const int rc = screen_over_play(s, over); rc != 0) return rc;
    if (!over) {
      if (const int rc = live_draw_first_picture(s); rc != 0) return rc;
    }
  }
  if (s.engine.autosalvar_inicio_fase == nullptr) return stop_missing(s, "ov_autosalvar_inicio_fase");
  if (const u32 rc = s.engine.autosalvar_inicio_fase(s.world, &s.frame_context); rc != OV_OK)
    return live_fail(s, "captura automática no início da fase", static_cast<int>(rc));
  s.phase_start_cursor = {s.cursor_x, s.cursor_y};
  // The stage-start autosave is shown with the stage's first picture.
  s.stage_presentation.clear();
  if (s.play_presentation != 0 && s.engine.render_cache != nullptr &&
      live_steps::capture_presentation(s, s.stage_presentation) != 0)
    s.stage_presentation.clear();
  return live_steps::prove_state(s, 0, kLoadPhase, observer, argument);
}

// The next saved phases of a loaded game, up to its first phase 3. `replayed`
// tells whether there was any.
int replay_saved(LiveSession& s, bool& replayed) {
  replayed = false;
  if (s.engine.entrada_quantidade_pendente == nullptr || s.engine.entrada_passo_pendente == nullptr)
    return stop_missing(s, "ov_entrada_quantidade_pendente");
  u32 count = 0;
  if (const u32 rc = s.engine.entrada_quantidade_pendente(s.world, &count); rc != OV_OK)
    return live_fail(s, "consulta de entradas salvas", static_cast<int>(rc));
  while (count != 0) {
    replayed = true;
    const u64 start = live_steps::now(s);
    const u32 rc = s.engine.entrada_passo_pendente(s.world, &s.frame_context);
    s.status.logic_ns += live_steps::now(s) - start;
    if (rc != OV_OK) return live_fail(s, "entrada salva", static_cast<int>(rc));
    Generation g;
    if (const int failed = read_generation(s, "fase da entrada salva", g); failed != 0) return failed;
    const u32 phase = g.phase;
    s.status.stop_phase = phase;
    if (phase == kInputPhase) {
      s.cursor_x = s.frame_context.words[0];
      s.cursor_y = s.frame_context.words[1];
    }
    live_steps::collect_sounds(s, phase);
    if (phase == kGamePhase) {
      s.status.frames += 1;
      s.declared_frames += 1;
      s.status.counter = g.counter;
      s.status.phase_index = static_cast<i32>(2 * s.status.frames);
      s.expected_phase = kInputPhase;
      return 0;
    }
    if (const u32 q = s.engine.entrada_quantidade_pendente(s.world, &count); q != OV_OK)
      return live_fail(s, "consulta de entradas salvas", static_cast<int>(q));
    if (count == 0) return live_stop(s, "SavedInputMissingPhase3", kRefused);
  }
  return 0;
}

// Phases 2 and 3 without host input (validation mode, or the first 128
// frames of neither mode), each proved.
int plain_frame(LiveSession& s, PhaseObserver observer, void* argument) {
  if (s.engine.passo_quadro == nullptr) return stop_missing(s, "ov_passo_quadro");
  const u64 f = s.status.frames;
  u64 start = live_steps::now(s);
  u32 rc = s.engine.passo_quadro(s.world, kInputPhase, &s.frame_context);
  s.status.logic_ns += live_steps::now(s) - start;
  if (rc != OV_OK) return live_fail(s, "between_frames", static_cast<int>(rc));
  if (const int p = live_steps::prove_state(s, static_cast<u32>(2 * f + 1), kInputPhase, observer, argument); p != 0)
    return p;
  start = live_steps::now(s);
  rc = s.engine.passo_quadro(s.world, kGamePhase, &s.frame_context);
  s.status.logic_ns += live_steps::now(s) - start;
  if (rc != OV_OK) return live_fail(s, "CalculGame", static_cast<int>(rc));
  if (const int p = live_steps::prove_state(s, static_cast<u32>(2 * f + 2), kGamePhase, observer, argument); p != 0)
    return p;
  s.status.frames += 1;
  Generation g;
  if (const int failed = read_generation(s, "generation after frame", g); failed != 0) return failed;
  s.status.counter = g.counter;
  return 0;
}

// The terrain cache of a native session, read again from its files.
struct TerrainFiles {
  native_files::WholeFile keys, cache, cursor;
};

// The renderer reset to the gameplay background, which becomes the surface.
int prepare_play_surface(LiveSession& s) {
  if (s.play_presentation != 0) return 0;
  if (const int rc = live_steps::decode_background(s, nullptr); rc != 0) return rc;
  const OvRenderBytes background{reinterpret_cast<std::uintptr_t>(s.game_background.data()), kSurfaceBytes, 0};
  u32 rc = OV_OK;
  if (s.legacy_data != 0) {
    if (s.engine.render_reset_cd == nullptr) return stop_missing(s, "ov_render_reset_cd");
    rc = s.engine.render_reset_cd(s.renderer, &background);
  } else {
    if (s.engine.render_reset == nullptr) return stop_missing(s, "ov_render_reset");
    TerrainFiles t{native_files::read_whole(s.data_dir, "keys.bin"), native_files::read_whole(s.data_dir, "cache.bin"),
                   native_files::read_whole(s.data_dir, "cursor.bin")};
    for (const auto* f : {&t.keys, &t.cache, &t.cursor}) {
      if (!f->ok) {
        set_error(s, f->problem);
        return kFileFailure;
      }
    }
    OvRenderCache cache{};
    cache.cursor = reinterpret_cast<std::uintptr_t>(t.keys.bytes.data());
    cache.cursor_tamanho = static_cast<u32>(t.keys.bytes.size());
    cache.cache = reinterpret_cast<std::uintptr_t>(t.cache.bytes.data());
    cache.cache_tamanho = static_cast<u32>(t.cache.bytes.size());
    cache.count = t.cursor.bytes.size() == 4 ? ov_common::le::u32_at(t.cursor.bytes.data()) : 0xFFFFFFFFu;
    rc = s.engine.render_reset(s.renderer, &background, &cache);
  }
  if (rc != OV_OK) return static_cast<int>(rc);
  std::memcpy(s.surface.data(), s.game_background.data(), kSurfaceBytes);
  s.play_presentation = 1;
  return 0;
}

}  // namespace

namespace live_steps {

// The gameplay background from `asset6.bin`, decoded once.
int decode_background(LiveSession& s, const std::vector<u8>* asset_bytes) {
  if (s.background_decoded != 0) return 0;
  if (s.engine.game_hud_background_initialize == nullptr) return stop_missing(s, "ov_game_hud_background_initialize");
  native_files::WholeFile asset;
  if (asset_bytes == nullptr) {
    asset = native_files::read_whole(native_files::asset_folder(s), "asset6.bin");
    if (!asset.ok) {
      set_error(s, asset.problem);
      return kFileFailure;
    }
    asset_bytes = &asset.bytes;
  }
  s.game_background.assign(kSurfaceBytes, 0);
  const u32 rc = s.engine.game_hud_background_initialize(1, asset_bytes->data(), static_cast<u32>(asset_bytes->size()),
                                                         s.game_background.data(), kSurfaceBytes);
  if (rc != OV_OK) return static_cast<int>(rc);
  s.background_decoded = 1;
  return 0;
}

// The legacy events of the session's world, from its EVENTS.INI.
int load_events(LiveSession& s) {
  if (s.events_contract.size != 0) {
    if (s.engine.eventos_reassociar == nullptr) return stop_missing(s, "ov_eventos_reassociar_v1");
    return with_movie_table(s, s.engine.eventos_reassociar(s.world, &s.events_contract));
  }
  auto events = native_files::read_whole(native_files::install_folder(s), "EVENTS.INI");
  if (!events.ok) {
    set_error(s, events.missing ? std::string("EVENTS.INI ausente nos dados nativos; recompile o aplicativo")
                                : events.problem);
    return kFileFailure;
  }
  if (s.engine.carregar_eventos == nullptr) return stop_missing(s, "ov_carregar_eventos");
  return with_movie_table(
      s, s.engine.carregar_eventos(s.world, events.bytes.data(), static_cast<u32>(events.bytes.size())));
}

}  // namespace live_steps

int live_advance(LiveSession* s, PhaseObserver observer, void* argument) {
  if (s == nullptr || s->status.stopped != 0 || s->shell != 0) return kRefused;
  if (s->validation == 0) {
    bool over = false;
    if (const int rc = screen_over_play(*s, over); rc != 0) return rc;
    if (over) return 0;
  }
  if (s->status.phase_index == -1) return first_advance(*s, observer, argument);
  if (s->engine.render_geracao == nullptr) return stop_missing(*s, "ov_render_geracao");

  Generation g;
  if (const int failed = read_generation(*s, "render generation", g); failed != 0) return failed;
  if (g.phase != 0 || s->validation != 0) {
    if (const int rc = live_draw_frame(*s, g.generation); rc != 0) return rc;
    if (s->validation != 0) {
      if (const int rc = live_steps::prove_surface(*s); rc != 0) return rc;
    }
  }
  if (s->validation == 0) {
    bool replayed = false;
    if (const int rc = replay_saved(*s, replayed); rc != 0 || replayed) return rc;
  }
  if (s->validation == 0 && (s->play != 0 || s->status.frames >= kHumanInputFrom)) {
    if (const int rc = live_human_phase(s, kInputPhase); rc != 0) return rc;
    return live_human_phase(s, kGamePhase);
  }
  return plain_frame(*s, observer, argument);
}

int live_validation(LiveSession* s, u32 mode) {
  if (s == nullptr || mode > 2 || s->status.phase_index != -1 || s->status.stopped != 0) return kRefused;
  if (mode != 0) {
    if (s->texts_loaded != 0) return kRefused;
    if (s->menu_session != 0) return 0;
  } else {
    if (s->menu_session != 0) return 0;
    if (const int rc = prepare_play_surface(*s); rc != 0)
      return s->status.stopped != 0 ? rc : live_fail(*s, "fundo original do jogo", rc);
    if (s->texts_loaded == 0) {
      if (s->has_texts == 0) {
        live_stop(*s, "TEXTES.TXT ausente nos dados nativos; recompile o aplicativo", kRefused);
        return kRefused;
      }
      if (s->engine.carregar_textos == nullptr) return stop_missing(*s, "ov_carregar_textos");
      if (const u32 rc = s->engine.carregar_textos(s->world, s->texts.data(), static_cast<u32>(s->texts.size()), 0);
          rc != OV_OK)
        return live_fail(*s, "InitTextLangue 0x479383", static_cast<int>(rc));
      if (const int rc = live_steps::load_events(*s); rc != 0) {
        if (s->status.stopped != 0) return rc;
        if (s->error[0] != '\0') return live_stop(*s, s->error.data(), rc);
        return live_fail(*s, "EVENTS.INI", rc);
      }
      s->texts_loaded = 1;
    }
  }
  if (s->engine.execucao_definir == nullptr) return stop_missing(*s, "ov_execucao_definir");
  const u32 engine_mode = mode == 1 ? 0 : mode == 2 ? 2 : 1;
  if (const u32 rc = s->engine.execucao_definir(s->world, engine_mode); rc != OV_OK)
    return live_fail(*s, "execution mode", static_cast<int>(rc));
  s->validation = mode == 1 ? 1 : 0;
  s->play = mode == 0 ? 1 : 0;
  return 0;
}

}  // namespace ov_bridge
