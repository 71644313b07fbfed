/*
 * Creates, configures and frees live sessions, each tying one engine world to the buffers the
 * bridge keeps for it. A creation checks its arguments, lets begin build the record and test the
 * engine's versions, then runs one of three boots: native files, a mission or the menu. The boots
 * report trouble either through a message or by stopping the session, and finish turns both into
 * one error text and frees what was built. The mission and menu boots share their file reading,
 * start configuration and closing steps. The rules word kept outside the sessions is read when a
 * mission or menu starts.
 */
#include "bridge/live_session.hpp"
#include "bridge/engine_table.hpp"

#include "common/bytes.hpp"
#include "common/front_end_screens.hpp"
#include "live_steps.hpp"
#include "native_files.hpp"

#include <chrono>
#include <cstring>
#include <memory>
#include <new>

namespace ov_bridge {

// Asks twice: the first call, without a buffer, yields the size needed, and the second fills a
// buffer of that size. A missing export, a size of zero, a size above limit or a failed second
// call gives an empty text, so a caller building an error message can append the result as it is.
std::string live_steps::engine_text(const EngineTable& engine, u32 limit) {
  if (engine.erro_mensagem == nullptr) return {};
  u32 needed = 0;
  engine.erro_mensagem(nullptr, 0, &needed);
  if (needed < 1 || needed > limit) return {};
  std::vector<char> text(needed, '\0');
  if (engine.erro_mensagem(text.data(), needed, &needed) != OV_OK) return {};
  // Cuts at the first zero byte, so the terminator counted in needed does not end up inside the
  // string.
  return std::string(text.data(), strnlen(text.data(), text.size()));
}

namespace {

// The one value the bridge keeps outside its sessions.
u32 g_default_rules = 0;

constexpr const char* kInvalidInputs = "Invalid native initialization inputs";
constexpr u32 kEngineTextLimitPlay = 320;

// A steady clock does not step backwards when the system time is changed, so the unsigned
// differences added to logic_ns and render_ns cannot wrap.
u64 steady_ns() {
  return static_cast<u64>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

std::string invalid(const std::string& problem) { return std::string(kInvalidInputs) + ": " + problem; }

// The version contract the bridge needs of the engine; empty when it holds.
std::string version_refusal(const EngineTable& e, bool mission) {
  // Each check tests the pointer before calling through it, so an engine without the export is
  // refused in the same words as one with the wrong version.
  if (e.shell_version == nullptr || e.shell_version() != 1) return "Prepared shell v1 required";
  if (e.salvar_versao == nullptr || e.salvar_versao() != 1) return "Save extension v1 required";
  if (e.game_hud_background_version == nullptr || e.game_hud_background_version() != 1)
    return "Gameplay background extension v1 required";
  // The major number sits in the upper 16 bits and the minor in the lower 16. For 0x00010007 the
  // major is 1 and the minor 7, which becomes 6 once its lowest bit is cleared, and that passes. A
  // missing export counts as version 0 and fails.
  const u32 version = e.versao == nullptr ? 0 : e.versao();
  const u32 major = version >> 16;
  const u32 minor = (version & 0xFFFFu) & ~1u;
  const u32 render = e.render_contrato == nullptr ? 0 : e.render_contrato();
  if (major != 1 || minor < 6 || render != OV_RENDER_CONTRATO) return "ABI1.6 / Graphics1.9 required";
  if (mission && (e.missao_versao == nullptr || e.missao_versao() != 1)) return "Mission extension v1 required";
  return {};
}

// The last byte stays zero however long the name is, and the bytes after a short name are zero
// too, which matters because live_selection copies the whole array out.
void store_mission(LiveSession& s, const char* name) {
  s.mission.fill('\0');
  std::strncpy(s.mission.data(), name, s.mission.size() - 1);
}

// The frame words a session starts from, and those copied in after the load.
void initialise_frames(LiveSession& s) {
  // Both blocks are reset first, so words not named here start at zero. The cursor words 0 and 1
  // are among those; start_config puts its own values into its copy.
  s.frame_context = OvFrameInput{};
  s.frame_context.words[2] = 0x60076000u;
  s.frame_context.words[3] = 1;
  s.frame_context.words[10] = 0x2007EC0u;
  s.frame_context.words[14] = 0x3000000u;
  s.frame_template = OvFrameInput{};
  s.frame_template.words[2] = 0x60076000u;
  s.frame_template.words[4] = 3;
  s.frame_template.words[6] = 0x2007FE8u;
  s.frame_template.words[10] = 0x2007FE8u;
  s.frame_template.words[14] = 0x3000000u;
}

constexpr const char* kMenuName = "MENU";

// Copies an events contract into the session, its pointers redirected to the
// session's own copies; false when the contract is malformed.
bool adopt_contract(LiveSession& s, const OvEventsHostContract& c) {
  // Everything is checked before a byte is read or the session changed, so a refused contract
  // leaves the session without one.
  if (c.size != sizeof(OvEventsHostContract) || c.version != 1 || c.mapping == 0 || c.text == 0 ||
      c.mapping_length < kEventsMappingMin || c.mapping_length > kEventsMappingMax || c.text_length < 1 ||
      c.text_length > kEventsTextMax)
    return false;
  // The contract carries its buffers as 64-bit addresses, as the engine's interface does.
  const auto* mapping =
      reinterpret_cast<const u8*>(static_cast<std::uintptr_t>(c.mapping));  // NOLINT(performance-no-int-to-ptr)
  const auto* text =
      reinterpret_cast<const u8*>(static_cast<std::uintptr_t>(c.text));  // NOLINT(performance-no-int-to-ptr)
  s.events_mapping.assign(mapping, mapping + c.mapping_length);
  s.events_text.assign(text, text + c.text_length);
  s.events_contract = c;
  // From here the contract points into the session's vectors. Resizing or reassigning either
  // vector would leave the engine a stale address, so the two addresses must be set again after
  // any such change.
  s.events_contract.mapping = reinterpret_cast<std::uintptr_t>(s.events_mapping.data());
  s.events_contract.text = reinterpret_cast<std::uintptr_t>(s.events_text.data());
  return true;
}

// Steps 1 to 4 of every creation: the record, its table, the version
// contract and the frame words. Null with `message` set on failure.
LiveSession* begin(const EngineTable& engine, const char* data_dir, const char* mission, bool mission_session,
                   u32 difficulty, const OvEventsHostContract* contract, bool menu, std::string& message) {
  // A refusal still hands back the half-built session, with message filled; null means only that
  // the record could not be allocated. Callers therefore have to test both, and pass the session
  // to finish so that it is freed.
  auto holder = std::unique_ptr<LiveSession>(new (std::nothrow) LiveSession{});
  if (holder == nullptr) return nullptr;
  LiveSession* s = holder.get();
  // live_input_phase refuses input while the index is -1.
  s->status.phase_index = -1;
  // Each session starts as a validation run. The mission and menu boots clear this once their
  // world stands, which is what opens input, difficulty and rules to the caller.
  s->validation = 1;
  store_mission(*s, mission != nullptr ? mission : "MONDE01.ETA");
  s->difficulty = difficulty;
  // Done before the engine table is stored, so a malformed contract is refused without calling the
  // engine. After success events_contract.size is nonzero, and boot_mission uses that as the sign
  // that a contract exists.
  if (contract != nullptr && !adopt_contract(*s, *contract)) {
    message = "Contrato explícito de EVENTS inválido";
    return holder.release();
  }
  // The menu boot always starts through the events export, so it cannot go on without a contract.
  if (contract == nullptr && menu) {
    message = "O menu original exige o mapeamento de EVENTS";
    return holder.release();
  }
  s->engine = engine;
  s->clock_ns = &steady_ns;
  s->data_dir = data_dir;
  message = version_refusal(engine, mission_session);
  if (message.empty()) {
    initialise_frames(*s);
    s->legacy_data = mission_session ? 1 : 0;
  }
  return holder.release();
}

// The engine exports a native boot calls; the name of the first missing.
const char* missing_native_export(const EngineTable& e) {
  // The two release exports are required before anything is created, because live_free skips a
  // handle whose release export is missing and the handle would then stay behind.
  if (e.criar_mundo == nullptr) return "ov_criar_mundo";
  if (e.carregar_blocos == nullptr) return "ov_carregar_blocos";
  if (e.liberar_mundo == nullptr) return "ov_liberar_mundo";
  if (e.render_criar == nullptr) return "ov_render_criar";
  if (e.render_liberar == nullptr) return "ov_render_liberar";
  return nullptr;
}

// A proof table of whole records of `record` bytes, larger than `above`.
bool load_table(LiveSession& s, const char* name, u32 record, std::size_t above, std::vector<u8>& table, u32& count,
                std::string& message) {
  // Fills table and count only on success; on failure message names the file and its size.
  auto file = native_files::read_whole(s.data_dir, name);
  if (!file.ok) {
    message = invalid(file.problem);
    return false;
  }
  // The bound itself is too small: with above at 8223 a file needs at least 8224 bytes, and with
  // above at 0 an empty file is refused even though it divides evenly.
  if (file.bytes.size() % record != 0 || file.bytes.size() <= above) {
    message = invalid(std::string(name) + ": " + std::to_string(file.bytes.size()) + " bytes is not " +
                      (above > 0 ? "more than " + std::to_string(above) + " bytes in " : std::string()) +
                      "whole records of " + std::to_string(record) + " bytes");
    return false;
  }
  // Counted before the move below, which leaves file.bytes without its contents.
  count = static_cast<u32>(file.bytes.size() / record);
  table = std::move(file.bytes);
  return true;
}

// The native files the renderer takes whose size it cannot take, in words
// ("cache.bin: 64 bytes, the renderer needs 270336"); empty when every size fits.
std::string native_size_problem(const std::vector<u8>& surface, const std::vector<u8>& keys,
                                const std::vector<u8>& cache, const std::vector<u8>& cursor) {
  // Collects every misfit instead of ending at the first, joined with semicolons, so one failed
  // start names all the files to replace.
  std::string out;
  const auto add = [&out](const std::string& text) { out += (out.empty() ? "" : "; ") + text; };
  // Only a surface that is too large is reported; a shorter one is no misfit here, while the keys
  // and the cache must match their sizes exactly.
  if (surface.size() > kSurfaceBytes)
    add("surface.bin: " + std::to_string(surface.size()) + " bytes, more than the " + std::to_string(kSurfaceBytes) +
        " of a picture");
  if (keys.size() != kCursorTableBytes)
    add("keys.bin: " + std::to_string(keys.size()) + " bytes, the renderer needs " + std::to_string(kCursorTableBytes));
  if (cache.size() != kTerrainCacheBytes)
    add("cache.bin: " + std::to_string(cache.size()) + " bytes, the renderer needs " +
        std::to_string(kTerrainCacheBytes));
  // The size is tested first because reading the count takes four bytes.
  if (cursor.size() != 4)
    add("cursor.bin: " + std::to_string(cursor.size()) + " bytes, the renderer needs 4");
  else if (ov_common::le::u32_at(cursor.data()) > 255)
    add("cursor.bin: the count " + std::to_string(ov_common::le::u32_at(cursor.data())) + " is above 255");
  return out;
}

// The native boot and set-up (steps 5 to 10); false with `message` set, or
// with the session stopped by an engine failure.
bool boot_native(LiveSession& s, std::string& message) {
  // Runs from the start image to the palette and texts, each step relying on the ones before.
  // Handles go straight into the session, so a failure halfway needs no clean-up here: finish
  // frees the session and the engine handles with it.
  if (const char* name = missing_native_export(s.engine)) {
    message = missing_export(name);
    return false;
  }
  // Kept in a local that outlives the carregar_blocos call, since the engine is given addresses
  // and not the bytes themselves.
  auto s0 = native_files::read_whole(s.data_dir, "s0.bin");
  if (!s0.ok) {
    // An absent file gets a fixed short text, while a file that is there but unreadable gets the
    // reader's own explanation.
    message = s0.missing ? "Missing S0" : invalid(s0.problem);
    return false;
  }
  std::string problem;
  const auto blocks = native_files::start_image_blocks(s0.bytes, problem);
  if (!problem.empty()) {
    message = invalid(problem);
    return false;
  }
  // As long as the start image and all zero.
  s.projection.assign(s0.bytes.size(), 0);
  u32 rc = s.engine.criar_mundo(OV_VERSAO, 20, 0, &s.world);
  if (rc != OV_OK) {
    live_fail(s, "S0", static_cast<int>(rc));
    return false;
  }
  std::vector<OvBloco> table;
  table.reserve(blocks.size());
  // Each block's pointer is widened to a 64-bit address, the form the engine's interface takes.
  for (const auto& b : blocks)
    table.push_back(OvBloco{b.address, b.length, static_cast<u64>(reinterpret_cast<std::uintptr_t>(b.bytes))});
  rc = s.engine.carregar_blocos(s.world, table.data(), static_cast<u32>(table.size()));
  if (rc != OV_OK) {
    live_fail(s, "S0", static_cast<int>(rc));
    return false;
  }

  // The renderer over the nine assets, the first surface and the terrain cache.
  {
    // The vectors read in this scope own every byte the renderer is created from, so they have to
    // stay alive and unchanged until render_criar returns.
    std::vector<native_files::WholeFile> assets;
    for (u32 i = 0; i <= 8; ++i) {
      const std::string name = "asset" + std::to_string(i) + ".bin";
      assets.push_back(native_files::read_whole(s.data_dir, name.c_str()));
      if (!assets.back().ok) {
        message = invalid(assets.back().problem);
        return false;
      }
    }
    native_files::WholeFile extra[4];
    const char* extra_names[4] = {"surface.bin", "keys.bin", "cache.bin", "cursor.bin"};
    for (int i = 0; i < 4; ++i) {
      extra[i] = native_files::read_whole(s.data_dir, extra_names[i]);
      if (!extra[i].ok) {
        message = invalid(extra[i].problem);
        return false;
      }
    }
    const auto& surface = extra[0].bytes;
    const auto& keys = extra[1].bytes;
    const auto& cache_bytes = extra[2].bytes;
    const auto& cursor = extra[3].bytes;
    // A cursor file of the wrong length does not end the boot here. The renderer is given
    // 0xFFFFFFFF as the count, and if it refuses, native_size_problem explains the file's size.
    const u32 cursor_value = cursor.size() == 4 ? ov_common::le::u32_at(cursor.data()) : 0xFFFFFFFFu;

    // The span borrows the vector's storage and copies nothing.
    auto span = [](const std::vector<u8>& bytes) {
      return OvRenderBytes{static_cast<u64>(reinterpret_cast<std::uintptr_t>(bytes.data())),
                           static_cast<u32>(bytes.size()), 0};
    };
    std::vector<OvRenderBytes> spans;
    spans.reserve(assets.size());
    for (const auto& a : assets) spans.push_back(span(a.bytes));
    const OvRenderBytes surface_span = span(surface);
    OvRenderCache cache{};
    cache.cursor = span(keys).dados;
    cache.cursor_tamanho = static_cast<u32>(keys.size());
    cache.cache = span(cache_bytes).dados;
    cache.cache_tamanho = static_cast<u32>(cache_bytes.size());
    cache.count = cursor_value;
    rc = s.engine.render_criar(s.world, spans.data(), static_cast<u32>(spans.size()), &surface_span, &cache,
                               &s.renderer);
    if (rc != OV_OK) {
      // Cleared so that live_free does not try to release a handle from a creation that failed.
      s.renderer = 0;
      live_fail(s, "renderer create", static_cast<int>(rc));
      // The engine's word, then which native file is of a size the renderer
      // cannot take.
      if (const std::string sizes = native_size_problem(surface, keys, cache_bytes, cursor); !sizes.empty()) {
        const std::string text = std::string(s.status.message, strnlen(s.status.message, sizeof s.status.message));
        copy_text(s.status.message, sizeof s.status.message, text + " (" + sizes + ")");
      }
      return false;
    }
    // Only a file of exactly one picture becomes the first surface; a shorter one goes to the
    // renderer but is not copied, as the copy always reads kSurfaceBytes.
    if (surface.size() == kSurfaceBytes) {
      std::memcpy(s.surface.data(), surface.data(), kSurfaceBytes);
      if (s.validation == 0) s.play_presentation = 1;
    }
  }

  // The proof tables.
  if (!load_table(s, "entries.bin", kProofEntryBytes, 0, s.proof_entries, s.proof_entry_count, message) ||
      !load_table(s, "spans.bin", kProofEntryBytes, 0, s.proof_spans, s.proof_span_count, message) ||
      !load_table(s, "states.bin", kProofDigestBytes, 8223, s.state_proofs, s.state_proof_count, message) ||
      !load_table(s, "surfaces.bin", kProofDigestBytes, 4095, s.surface_proofs, s.surface_proof_count, message))
    return false;
  s.audit_window = kStateAuditWindow;

  auto palette = native_files::read_whole(s.data_dir, "palette.bin");
  // The size is tested before the copy below, which reads kPaletteBytes whatever the file holds.
  if (!palette.ok || palette.bytes.size() != kPaletteBytes) {
    message = invalid(palette.ok ? "palette.bin: " + std::to_string(palette.bytes.size()) + " bytes, not 768"
                                 : palette.problem);
    return false;
  }
  std::memcpy(s.palette.data(), palette.bytes.data(), kPaletteBytes);

  // The texts are optional here; a file that is there must be readable.
  auto texts = native_files::read_whole(s.data_dir, "TEXTES.TXT");
  // Three outcomes: a readable file is kept, an absent one leaves has_texts as it was, and one
  // that is there but unreadable fails the boot.
  if (texts.ok) {
    s.texts = std::move(texts.bytes);
    s.has_texts = 1;
  } else if (!texts.missing) {
    message = invalid(texts.problem);
    return false;
  }
  // The events are read once the game plays (never in a validation run);
  // one that is there must be a file they can be read from, whatever the mode.
  if (const auto events = native_files::read_whole(s.data_dir, "EVENTS.INI"); !events.ok && !events.missing) {
    message = invalid(events.problem);
    return false;
  }
  return true;
}

// The game's files of a mission or menu start, in the engine's order; a
// mission adds its stage file.
constexpr const char* kLegacyFiles[] = {"OSTVAR.EXE",  "OSTVAR.INI",   "OSTVAR.RUL",  "OSTVAR.SBL", "TABLEAU.COL",
                                        "COULEUR.MAP", "PLATGAME.PIE", "MONSTRE.INI", "TEXTES.TXT"};
// Has to match the length of kLegacyFiles, since read_legacy_files uses it both as the end of the
// list and as the index that stands for the stage file.
constexpr u32 kLegacyFileCount = 9;
// Covers asset0.bin to asset6.bin; finish_legacy takes the last, index 6, as the source of the
// background.
constexpr u32 kLegacyAssetCount = 7;

// The legacy files a start hands the engine; false with `message` set when
// one cannot be read ("<missing> <name>" for a file that is not there).
bool read_legacy_files(const LiveSession& s, const char* missing, bool with_stage,
                       std::vector<native_files::WholeFile>& files, std::string& message) {
  // Runs one past the list on purpose: indexes 0 to 8 are the fixed files and 9 is the stage, so a
  // mission ends with ten files and the menu with nine. The order must stay, because the engine
  // gets the spans without names.
  for (u32 i = 0; i <= kLegacyFileCount; ++i) {
    if (i == kLegacyFileCount && !with_stage) break;
    const bool stage = i == kLegacyFileCount;
    const char* name = stage ? s.mission.data() : kLegacyFiles[i];
    // The stage and the fixed files come from different folders, so the folder is chosen together
    // with the name.
    files.push_back(
        native_files::read_whole(stage ? native_files::stage_folder(s) : native_files::install_folder(s), name));
    if (!files.back().ok) {
      // With the mission prefix, an absent MONSTRE.INI gives "Dados da missão ausentes:
      // MONSTRE.INI".
      message = files.back().missing ? std::string(missing) + name : invalid(files.back().problem);
      return false;
    }
  }
  return true;
}

// The spans hold addresses into files, so the file list must neither change nor go out of scope
// before the engine's start call returns.
std::vector<OvMissaoBytes> mission_spans(const std::vector<native_files::WholeFile>& files) {
  std::vector<OvMissaoBytes> spans;
  spans.reserve(files.size());
  for (const auto& f : files)
    spans.push_back(
        OvMissaoBytes{0, static_cast<u32>(f.bytes.size()), reinterpret_cast<std::uintptr_t>(f.bytes.data())});
  return spans;
}

// How every mission and menu start asks the engine to begin.
OvMissaoConfig start_config(const LiveSession& s) {
  // The zeroed start covers the fields not set below. The context is a copy, so the cursor values
  // 400 and 300 reach the engine without altering the session's frame_context, which the start
  // call is given separately to fill.
  OvMissaoConfig c{};
  c.versao = OV_MISSAO_VERSAO;
  c.preenchimento = 0;
  c.semente_ia = 0x123456u;
  c.palavra_runtime = 1;
  c.ticks_por_segundo = 20;
  c.base_ms = 0;
  c.modo_execucao = 1;
  // The default rules are passed on only to an engine that exports regras_definir; others get 0.
  c.regras = s.engine.regras_definir != nullptr ? g_default_rules : 0;
  c.contadores[0] = 5;
  c.contadores[1] = 2;
  c.contadores[2] = 1;
  c.contexto = s.frame_context;
  c.contexto.words[0] = 400;
  c.contexto.words[1] = 300;
  return c;
}

// The exports a mission or menu boot calls; the name of the first missing.
// A mission starts through the events family when it has a contract.
const char* missing_legacy_export(const EngineTable& e, bool menu, bool with_contract) {
  // Which names are required depends on the start: the menu needs its own start export and no
  // difficulty or renderer, and a mission needs just the one start export it will use. Checking
  // them together before any file is read lets the boots call these without testing each pointer.
  if (menu && e.missao_iniciar_menu_eventos == nullptr) return "ov_missao_iniciar_menu_eventos_v1";
  if (!menu && with_contract && e.missao_iniciar_eventos == nullptr) return "ov_missao_iniciar_eventos_v1";
  if (!menu && !with_contract && e.missao_iniciar == nullptr) return "ov_missao_iniciar";
  if (!menu && e.aplicar_dificuldade == nullptr) return "ov_aplicar_dificuldade";
  if (e.game_hud_background_initialize == nullptr) return "ov_game_hud_background_initialize";
  if (!menu && e.render_criar_cd == nullptr) return "ov_render_criar_cd";
  if (e.mundo_paleta_jogo == nullptr) return "ov_mundo_paleta_jogo";
  if (e.liberar_mundo == nullptr) return "ov_liberar_mundo";
  return nullptr;
}

// Steps 5 to 7 and 9 to 10 of a mission or menu session once its world
// stands: the gameplay background, the renderer (not for the menu), the
// game palette and the texts.
bool finish_legacy(LiveSession& s, bool menu, std::string& message) {
  // Expects s.world to be set and validation to be settled already. The assets stay in this local
  // until the end, since the renderer's spans point into them.
  std::vector<native_files::WholeFile> assets;
  for (u32 i = 0; i < kLegacyAssetCount; ++i) {
    const std::string name = "asset" + std::to_string(i) + ".bin";
    assets.push_back(native_files::read_whole(native_files::asset_folder(s), name.c_str()));
    if (!assets.back().ok) {
      message = invalid(assets.back().problem);
      return false;
    }
  }
  // Decoding can fail in three ways: it has stopped the session, whose message is then kept; it
  // has left a text in s.error, which becomes the message; or it returned just a code, and
  // live_fail builds the text.
  if (const int rc = live_steps::decode_background(s, &assets[6].bytes); rc != 0) {
    if (s.status.stopped == 0) {
      if (s.error[0] != '\0')
        message = s.error.data();
      else
        live_fail(s, "fundo original do jogo", rc);
    }
    return false;
  }
  // Gives the session a picture to show before the renderer has drawn anything, and for the menu,
  // which gets no renderer here, it is the starting picture.
  std::memcpy(s.surface.data(), s.game_background.data(), kSurfaceBytes);
  if (!menu) {
    std::vector<OvRenderBytes> spans;
    spans.reserve(assets.size());
    for (const auto& a : assets)
      spans.push_back(
          OvRenderBytes{reinterpret_cast<std::uintptr_t>(a.bytes.data()), static_cast<u32>(a.bytes.size()), 0});
    // The renderer is handed the session's own background buffer and not a temporary one.
    const OvRenderBytes surface{reinterpret_cast<std::uintptr_t>(s.game_background.data()), kSurfaceBytes, 0};
    if (const u32 rc = s.engine.render_criar_cd(s.world, spans.data(), kLegacyAssetCount, &surface, &s.renderer);
        rc != OV_OK) {
      s.renderer = 0;
      live_fail(s, "renderer create", static_cast<int>(rc));
      return false;
    }
    if (s.validation == 0) s.play_presentation = 1;
  }
  // Asked of the world itself, unlike the native boot, which reads palette.bin.
  if (const u32 rc = s.engine.mundo_paleta_jogo(s.world, s.palette.data(), kPaletteBytes); rc != OV_OK) {
    live_fail(s, "paleta do jogo", static_cast<int>(rc));
    return false;
  }
  // The same file was already required by read_legacy_files, so failing to read it a second time
  // only leaves the session without texts.
  auto texts = native_files::read_whole(native_files::install_folder(s), "TEXTES.TXT");
  if (texts.ok) {
    s.texts = std::move(texts.bytes);
    s.has_texts = 1;
  }
  return true;
}

// The mission boot: the world of one stage of the legacy files, at the
// session's difficulty, with its events.
bool boot_mission(LiveSession& s, std::string& message) {
  // A nonzero contract size selects the events start, here for the export check and again below
  // for the call.
  if (const char* name = missing_legacy_export(s.engine, false, s.events_contract.size != 0)) {
    message = missing_export(name);
    return false;
  }
  std::vector<native_files::WholeFile> files;
  if (!read_legacy_files(s, "Dados da missão ausentes: ", true, files, message)) return false;
  const auto spans = mission_spans(files);
  const OvMissaoConfig config = start_config(s);
  const auto* name = reinterpret_cast<const u8*>(s.mission.data());
  // The length excludes the padding zeros: MONDE01.ETA gives 11.
  const u32 length = static_cast<u32>(strnlen(s.mission.data(), s.mission.size()));
  const u32 rc = s.events_contract.size != 0
                     ? s.engine.missao_iniciar_eventos(spans.data(), kLegacyFileCount + 1, name, length, &config,
                                                       &s.events_contract, &s.world, &s.frame_context)
                     : s.engine.missao_iniciar(spans.data(), kLegacyFileCount + 1, name, length, &config, &s.world,
                                               &s.frame_context);
  if (rc != OV_OK) {
    // Cleared for the same reason as a failed renderer: live_free releases any world that is not
    // zero.
    s.world = 0;
    live_fail(s, "MissionLoad 0x46c2cf", static_cast<int>(rc));
    return false;
  }
  // Needs the world from the start call, and runs before the events are loaded.
  if (const u32 d = s.engine.aplicar_dificuldade(s.world, s.difficulty); d != OV_OK) {
    live_fail(s, "Dificuldade", static_cast<int>(d));
    return false;
  }
  // Failure is told apart as for the background: a stopped session keeps its message, then
  // s.error, then the bare code.
  if (const int e = live_steps::load_events(s); e != 0) {
    if (s.status.stopped == 0) {
      if (s.error[0] != '\0')
        message = s.error.data();
      else
        live_fail(s, "EVENTS.INI", e);
    }
    return false;
  }
  // Has to come before finish_legacy, which turns play_presentation on only when validation is
  // already 0.
  s.validation = 0;
  s.play = 1;
  s.texts_loaded = 1;
  return finish_legacy(s, false, message);
}

// The menu boot: the world at the legacy main menu, then its front-end
// screen.
bool boot_menu(LiveSession& s, std::string& message) {
  // The contract is taken as present, because begin refuses a menu session without one.
  if (const char* name = missing_legacy_export(s.engine, true, true)) {
    message = missing_export(name);
    return false;
  }
  std::vector<native_files::WholeFile> files;
  if (!read_legacy_files(s, "Dados do menu ausentes: ", false, files, message)) return false;
  const auto spans = mission_spans(files);
  const OvMissaoConfig config = start_config(s);
  if (const u32 rc = s.engine.missao_iniciar_menu_eventos(spans.data(), kLegacyFileCount, &config, &s.events_contract,
                                                          &s.world, &s.frame_context);
      rc != OV_OK) {
    s.world = 0;
    live_fail(s, "MenuInit 0x4682bb", static_cast<int>(rc));
    return false;
  }
  // The start call has filled frame_context, and its first two words are where the cursor begins.
  s.cursor_x = s.frame_context.words[0];
  s.cursor_y = s.frame_context.words[1];
  s.validation = 0;
  s.play = 1;
  s.texts_loaded = 1;
  s.menu_session = 1;
  if (!finish_legacy(s, true, message)) return false;
  // Opened last, once the background, palette and texts are in place. If it fails, s.error gives
  // the reason when it holds one.
  if (live_steps::open_screen(s, ov_common::screen_number(ov_common::FrontEndScreen::MainMenu), "Menu original") != 0) {
    message = s.error[0] != '\0' ? s.error.data() : "Menu original indisponível";
    return false;
  }
  return true;
}

// Hands the caller the creation's outcome: the session, or null with the
// most specific explanation there is.
LiveSession* finish(LiveSession* s, bool ok, const std::string& message, char* error, std::size_t size) {
  // Success passes the session through and leaves the caller's error buffer untouched.
  if (s != nullptr && ok) return s;
  std::string text = message;
  // The boot's own message comes first, then the message of a stopped session, and the general
  // text only when both are empty. The text is copied out before live_free, because the status it
  // may come from belongs to the session.
  if (text.empty() && s != nullptr && s->status.stopped != 0) text = s->status.message;
  if (text.empty()) text = kInvalidInputs;
  copy_text(error, size, text);
  live_free(s);
  return nullptr;
}

// A mission session (a mission name) or a menu session (none).
LiveSession* create_legacy(const EngineTable& engine, const char* data_dir, const char* mission, u32 difficulty,
                           const OvEventsHostContract* contract, char* error, std::size_t size) {
  // Refused before a session exists, so finish has only the text to deliver.
  if (data_dir == nullptr || data_dir[0] == '\0') return finish(nullptr, false, kInvalidInputs, error, size);
  const bool menu = mission == nullptr;
  std::string message;
  // Declared outside the attempt, so that running out of memory in a boot
  // still releases the session and the engine handles it holds.
  LiveSession* s = nullptr;
  try {
    s = begin(engine, data_dir, menu ? kMenuName : mission, true, difficulty, contract, menu, message);
    // A message from begin means refusal even though s is not null.
    if (s == nullptr || !message.empty()) return finish(s, false, message, error, size);
    const bool ok = menu ? boot_menu(*s, message) : boot_mission(*s, message);
    return finish(s, ok, message, error, size);
  } catch (const std::bad_alloc&) {
    return finish(s, false, kInvalidInputs, error, size);
  }
}

}  // namespace

int live_abi_version() { return kBridgeVersion; }
int live_status_size() { return kStatusSize; }
int live_engine_binding() { return kEngineBinding; }

u32 live_default_rules(u32 rules) {
  // Affects sessions started afterwards through start_config; one that is already running is
  // changed with live_set_rules.
  g_default_rules = rules;
  return g_default_rules;
}
u32 live_default_rules_word() { return g_default_rules; }

void copy_text(char* destination, std::size_t size, const std::string& text) {
  if (destination == nullptr || size == 0) return;
  // One byte is kept for the terminator, so a buffer of 8 holds at most 7 bytes of text.
  std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  // Never end inside a UTF-8 character.
  if (n < text.size())
    while (n > 0 && (static_cast<u8>(text[n]) & 0xC0u) == 0x80u) --n;
  std::memcpy(destination, text.data(), n);
  destination[n] = '\0';
}

// Returns the code it was given, so a caller can stop and return in one statement. A later stop
// replaces the message of an earlier one.
int live_stop(LiveSession& s, const std::string& message, int code) {
  s.status.stopped = 1;
  copy_text(s.status.message, sizeof s.status.message, message);
  return code;
}

int live_fail(LiveSession& s, const char* label, int code) {
  s.status.stopped = 1;
  // The frame named is the one in progress, one more than the frames completed, so a failure
  // during a boot reads "quadro 1". The engine's own words come last and are the first to go if
  // the text is too long.
  const std::string text = std::string(label) + " · quadro " + std::to_string(s.status.frames + 1) + " · ABI " +
                           std::to_string(code) + ": " + live_steps::engine_text(s.engine, kEngineTextLimitPlay);
  copy_text(s.status.message, sizeof s.status.message, text);
  return code;
}

// The name is joined to the stage folder, so it must be a plain file name: separators and the two
// dot names are refused.
bool mission_name_valid(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  // Looks at 16 bytes at most, enough to tell a name of 15 characters from a longer one without
  // running through an unending string.
  const std::size_t length = strnlen(name, 16);
  if (length > 15) return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strpbrk(name, "/\\") == nullptr;
}

LiveSession* live_create_with(const EngineTable& engine, const char* data_dir, char* error, std::size_t size) {
  if (data_dir == nullptr || data_dir[0] == '\0') return finish(nullptr, false, kInvalidInputs, error, size);
  std::string message;
  LiveSession* s = nullptr;  // released on running out of memory too
  try {
    // Without a mission name begin stores MONDE01.ETA. The session has difficulty 1 and no
    // contract, and mission_session is false, so the mission extension is not asked for.
    s = begin(engine, data_dir, nullptr, false, 1, nullptr, false, message);
    if (s == nullptr || !message.empty()) return finish(s, false, message, error, size);
    const bool ok = boot_native(*s, message);
    return finish(s, ok, message, error, size);
  } catch (const std::bad_alloc&) {
    // s still points to whatever begin returned, so the session and its handles are freed here
    // too; it is null if memory ran out inside begin.
    return finish(s, false, kInvalidInputs, error, size);
  }
}

LiveSession* live_create(const char* data_dir, char* error, std::size_t size) {
  return live_create_with(library_engine(), data_dir, error, size);
}

LiveSession* live_create_mission_with(const EngineTable& engine, const char* data_dir, const char* mission,
                                      u32 difficulty, char* error, std::size_t size) {
  // Tested here because a null name further down would select the menu.
  if (!mission_name_valid(mission)) return finish(nullptr, false, "Nome de missão inválido", error, size);
  return create_legacy(engine, data_dir, mission, difficulty, nullptr, error, size);
}

LiveSession* live_create_mission_eventos_with(const EngineTable& engine, const char* data_dir, const char* mission,
                                              u32 difficulty, const OvEventsHostContract* contract, char* error,
                                              std::size_t size) {
  // This entry insists on a contract, so a mission meant to run with events cannot slip into the
  // start without them.
  if (!mission_name_valid(mission) || contract == nullptr)
    return finish(nullptr, false, "Contrato explícito de missão/EVENTS inválido", error, size);
  return create_legacy(engine, data_dir, mission, difficulty, contract, error, size);
}

LiveSession* live_create_mission(const char* data_dir, const char* mission, u32 difficulty, char* error,
                                 std::size_t size) {
  return live_create_mission_with(library_engine(), data_dir, mission, difficulty, error, size);
}

LiveSession* live_create_menu_with(const EngineTable& engine, const char* data_dir, u32 difficulty,
                                   const OvEventsHostContract* contract, char* error, std::size_t size) {
  // Difficulties run from 0 to 2, the same range live_set_difficulty accepts.
  if (difficulty > 2) return finish(nullptr, false, kInvalidInputs, error, size);
  return create_legacy(engine, data_dir, nullptr, difficulty, contract, error, size);
}

LiveSession* live_create_menu(const char* data_dir, u32 difficulty, char* error, std::size_t size) {
  return live_create_menu_with(library_engine(), data_dir, difficulty, nullptr, error, size);
}

void live_free(LiveSession* s) {
  if (s == nullptr) return;
  // The world goes last, since the renderer was created over it and must be released first. Zero
  // handles are skipped, so a session that failed at any step of its boot can be passed in.
  if (s->options != 0 && s->engine.opcoes_liberar != nullptr) s->engine.opcoes_liberar(s->options);
  if (s->shell != 0 && s->engine.shell_free != nullptr) s->engine.shell_free(s->shell);
  if (s->renderer != 0 && s->engine.render_liberar != nullptr) s->engine.render_liberar(s->renderer);
  if (s->world != 0 && s->engine.liberar_mundo != nullptr) s->engine.liberar_mundo(s->world);
  delete s;
}

u64 live_renderer(const LiveSession* s) { return s == nullptr ? 0 : s->renderer; }

int live_selection(const LiveSession* s, char* buffer, std::size_t size, u32* difficulty) {
  // The buffer has to hold the whole fixed array and not just the name, as all of it is copied,
  // padding included.
  if (s == nullptr || buffer == nullptr || size < s->mission.size() || difficulty == nullptr) return kRefused;
  std::memcpy(buffer, s->mission.data(), s->mission.size());
  *difficulty = s->difficulty;
  return 0;
}

int live_set_difficulty(LiveSession* s, u32 difficulty) {
  if (s == nullptr || s->validation != 0 || difficulty > 2) return kRefused;
  // Only the session's record changes; nothing is sent to the engine here.
  s->difficulty = difficulty;
  return 0;
}

int live_set_rules(LiveSession* s, u32 rules) {
  // Past this check the engine's own code is returned as it is, and a failure does not stop the
  // session.
  if (s == nullptr || s->world == 0 || s->validation != 0 || s->engine.regras_definir == nullptr) return kRefused;
  return static_cast<int>(s->engine.regras_definir(s->world, rules));
}

u32 live_rules(const LiveSession* s) {
  // Zero also stands for no session, no world or a failed query, so it does not prove that the
  // rules word is 0.
  if (s == nullptr || s->world == 0 || s->engine.regras == nullptr) return 0;
  u32 rules = 0;
  return s->engine.regras(s->world, &rules) == OV_OK ? rules : 0;
}

int live_order_queue(LiveSession* s, u32 unit, std::uint16_t* out, u32 capacity, u32* count) {
  // Also refused in a validation run and while a shell handle is open. The session is not stopped
  // by a refusal or by an engine error.
  if (s == nullptr || s->world == 0 || count == nullptr || s->validation != 0 || s->shell != 0 ||
      s->engine.fila_ordens == nullptr)
    return kRefused;
  return static_cast<int>(s->engine.fila_ordens(s->world, unit, out, capacity, count));
}

}  // namespace ov_bridge
