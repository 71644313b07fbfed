// The open legacy front-end screen: its input, its drawing, the save slots
// the lists show, the credits pictures and reads of the front end's memory.
#include "bridge/front_end_screens.hpp"

#include "bridge/campaign_flow.hpp"
#include "bridge/event_movie_table.hpp"
#include "common/bytes.hpp"
#include "common/front_end_requests.hpp"
#include "common/input_codes.hpp"
#include "common/session_addresses.hpp"
#include "common/stage_names.hpp"

#include "live_steps.hpp"
#include "native_files.hpp"
#include "world_memory.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace ov_bridge {

namespace {

using ov_common::FrontEndRequest;

// The multiple to which live_shell_click_clock raises the time of a click on a briefing.
constexpr u32 kRoundTo = 10;
// The legacy game's clickable zones: four u32 per zone.
constexpr u32 kZoneTable = ov_common::session_addresses::kZones;
// Zone 2, for example, starts 32 bytes into the table.
constexpr u32 kZoneBytes = 16;
// What the screen was shown with when it opened: the cursor (two u16) and the
// two frame counters (u32).
constexpr u32 kCursorX = ov_common::session_addresses::kCursorX;
constexpr u32 kCursorY = ov_common::session_addresses::kCursorY;
constexpr u32 kFrameCounter = ov_common::session_addresses::kFrameCounter;
constexpr u32 kThirdFrameCounter = ov_common::session_addresses::kFrameCounter3;

// A request raised by the screen and not yet served. Input, drawing and credits frames are refused
// while one is pending; `entered` and resume_paused clear it.
bool pending(const LiveSession& s) { return s.shell_event.kind != 0; }

// The legacy game's folder text, and the table of the save slots' file
// paths (one u32 text address per slot).
constexpr u32 kGameFolder = ov_common::session_addresses::kGameFolder;
constexpr u32 kTextLimit = 255;
constexpr u32 kSlotPaths = ov_common::session_addresses::kSlotPaths;
constexpr u32 kCreditsHeader = 128;
// The briefing name template ("\World\monde", two placeholders, ".TXT"), the
// stage number.
constexpr u32 kBriefingTemplate = ov_common::session_addresses::kBriefingTemplate;
// 16u << 20 is 16777216 bytes; a longer briefing text is treated as a file failure.
constexpr u32 kBriefingLimit = 16u << 20;

// A NUL-terminated legacy text of at most 255 characters at `address`: 0, 1
// when it runs longer, 3 or 12 from the projection.
int legacy_text(const std::vector<u8>& image, u32 address, std::string& out) {
  out.clear();
  // The loop looks at up to 256 bytes, so 255 characters and their NUL pass, while a text without
  // a NUL in that range is refused. Bytes are looked up one at a time, so nothing beyond the NUL
  // has to be readable. After a failure `out` may hold a part of the text.
  for (u32 i = 0; i <= kTextLimit; ++i) {
    const u8* at = nullptr;
    if (const int rc = world_memory::find(image, address + i, 1, at); rc != 0) return rc;
    if (*at == 0) return 0;
    out.push_back(static_cast<char>(*at));
  }
  return kRefused;
}

// The files a screen reads that only the host has, with their bytes.
struct HostFiles {
  // paths[i] belongs to contents[i]; both lists grow together.
  std::vector<std::string> paths;
  std::vector<std::vector<u8>> contents;
  // The records hold addresses into the strings and vectors of this object. It must outlive the
  // engine call that gets them, and no file may be added in between, since growing the lists can
  // move what they hold.
  std::vector<OvShellFile> records() const {
    std::vector<OvShellFile> out;
    for (std::size_t i = 0; i < paths.size(); ++i)
      out.push_back(OvShellFile{reinterpret_cast<std::uintptr_t>(paths[i].data()), static_cast<u32>(paths[i].size()), 0,
                                reinterpret_cast<std::uintptr_t>(contents[i].data()),
                                static_cast<u32>(contents[i].size()), 0});
    return out;
  }
};

// The credits movie's header under the legacy game's folder; none without
// the movie in the data root's EVENTS folder.
int credits_file(LiveSession& s, const std::vector<u8>& image, HostFiles& files) {
  const auto movie = native_files::read_whole(s.data_dir + "/EVENTS", "CREDITS.FLC");
  // A missing movie is not an error: the credits open without a host file. One that exists but is
  // unreadable or shorter than the header stops the opening.
  if (movie.missing) return 0;
  if (!movie.ok || movie.bytes.size() < kCreditsHeader) {
    copy_text(s.error.data(), s.error.size(), "Falha ao ler o CREDITS.FLC original");
    return kFileFailure;
  }
  std::string folder;
  if (const int rc = legacy_text(image, kGameFolder, folder); rc != 0) return rc;
  files.paths.push_back(folder + "\\Events\\CREDITS.FLC");
  // The first 128 bytes are handed over, not the whole movie.
  files.contents.emplace_back(movie.bytes.begin(), movie.bytes.begin() + kCreditsHeader);
  return 0;
}

// The save slots in use, in slot order: each the legacy save file's path and
// "SAV3" with the slot's label.
int slot_files(LiveSession& s, const std::vector<u8>& image, HostFiles& files) {
  for (u32 slot = 0; slot < kSlotCount; ++slot) {
    const u8* record = s.slots.data() + slot * kSlotRecordBytes;
    // Unused slots leave no gap in the list, but a slot keeps its own place in the path table:
    // with slots 0 and 2 in use there are two files, whose path addresses are read at kSlotPaths
    // and kSlotPaths + 8.
    if (record[0] != 1) continue;
    const u8* at = nullptr;
    if (const int rc = world_memory::find(image, kSlotPaths + 4 * slot, 4, at); rc != 0) return rc;
    std::string path;
    // The table entry is itself an address, so the path takes a second lookup.
    if (const int rc = legacy_text(image, ov_common::le::u32_at(at), path); rc != 0) return rc;
    if (path.empty()) return kRefused;
    std::vector<u8> content = {'S', 'A', 'V', '3'};
    // The record's first byte is the in-use mark and is left out, so the content has
    // kSlotRecordBytes + 3 bytes.
    content.insert(content.end(), record + 1, record + kSlotRecordBytes);
    files.paths.push_back(path);
    files.contents.push_back(std::move(content));
  }
  return 0;
}

// The session world's memory, where the legacy texts naming the screens'
// files are read.
int world_image(LiveSession& s, std::vector<u8>& image) { return world_memory::project(s.engine, s.world, image); }

// Reads a single byte, so the stage is at most 255; `stage` is unchanged on failure.
int stage_number(const std::vector<u8>& image, u32& stage) {
  const u8* at = nullptr;
  if (const int rc = world_memory::find(image, world_memory::kStageNumber, 1, at); rc != 0) return rc;
  stage = *at;
  return 0;
}

// Keeps the last two decimal digits: 7 gives "07", 23 gives "23" and 123 gives "23".
std::string two_digits(u32 stage) {
  return std::string{static_cast<char>('0' + stage / 10 % 10), static_cast<char>('0' + stage % 10)};
}

// The briefing of `stage`: the legacy path from the game's folder and the
// briefing name template, and the text of the data directory's
// MONDEnn.TXT when there is one (no host file without it).
int briefing_file(LiveSession& s, const std::vector<u8>& image, u32 stage, HostFiles& files) {
  std::string folder, name;
  if (const int rc = legacy_text(image, kGameFolder, folder); rc != 0) return rc;
  if (const int rc = legacy_text(image, kBriefingTemplate, name); rc != 0) return rc;
  // The 18 characters are 12 for "\World\monde", 2 placeholders and 4 for ".TXT". With this
  // checked, replacing two characters at 12 stays in range and hits the placeholders: stage 7
  // gives "\World\monde07.TXT".
  if (name.size() != 18 || name.compare(0, 12, "\\World\\monde") != 0 || name.compare(14, 4, ".TXT") != 0)
    return kRefused;
  name.replace(12, 2, two_digits(stage));
  const std::string text_name = "MONDE" + two_digits(stage) + ".TXT";
  const auto text = native_files::read_whole(native_files::stage_folder(s), text_name.c_str());
  // The memory texts are checked before this point, so a malformed template is refused even where
  // the briefing file is missing.
  if (text.missing) return 0;
  if (!text.ok || text.bytes.size() > kBriefingLimit) {
    copy_text(s.error.data(), s.error.size(), "Falha ao ler o briefing original " + text_name);
    return kFileFailure;
  }
  files.paths.push_back(folder + name);
  files.contents.push_back(text.bytes);
  return 0;
}

// The screen the front end entered once a request was served: its mode, no
// request, the input's flags and buttons cleared, the picture painted.
int entered(LiveSession& s, u32 screen, u64 generation, const char* label) {
  // Runs after the engine has accepted the change. The new generation and mode must be in the
  // session before paint_screen, which works from them. The cursor position is kept, and a failure
  // to paint does not bring the earlier screen back.
  s.shell_generation = generation;
  s.shell_mode = screen;
  s.shell_event = OvShellEvent{};
  s.shell_input.flags = 0;
  s.shell_input.left_down = s.shell_input.left_up = s.shell_input.double_click = 0;
  return live_steps::paint_screen(s, label);
}

}  // namespace

// Serves a pending request to open a screen: it gathers the host files the screen needs, lets the
// engine enter it, then paints it. Any other pending kind, or none, is refused.
int live_shell_show(LiveSession* s) {
  if (s == nullptr || s->shell == 0 || s->engine.shell_menu_init == nullptr) return kRefused;
  const u32 kind = s->shell_event.kind;
  if (kind != FrontEndRequest::OpenScreen && kind != FrontEndRequest::OpenSlotList && kind != FrontEndRequest::Credits)
    return kRefused;
  // A credits request implies its screen; the other two carry the screen number in their value.
  const u32 screen = kind == FrontEndRequest::Credits ? screen_number(FrontEndScreen::Credits) : s->shell_event.value;
  constexpr const char* kLabel = "Tela original";
  const bool briefing = ov_common::is_briefing(screen);
  HostFiles files;
  const bool lists = ov_common::is_save_slot_list(screen);
  u32 stage = 0;
  // The world's memory is projected just for screens that take host files. Any other screen is
  // entered with an empty list.
  if (screen == FrontEndScreen::Credits || lists || briefing) {
    std::vector<u8> image;
    int rc = world_image(*s, image);
    if (rc == 0 && briefing) rc = stage_number(image, stage);
    if (rc == 0)
      rc = briefing                            ? briefing_file(*s, image, stage, files)
           : screen == FrontEndScreen::Credits ? credits_file(*s, image, files)
                                               : slot_files(*s, image, files);
    if (rc != 0) {
      // A file failure has already stored a text naming the file, which a general one would
      // replace.
      if (rc != kFileFailure)
        copy_text(s->error.data(), s->error.size(), std::string(kLabel) + " (" + std::to_string(rc) + ")");
      return rc;
    }
  }
  const auto records = files.records();
  u64 generation = 0;
  if (const u32 rc = s->engine.shell_menu_init(s->shell, s->shell_generation, records.data(),
                                               static_cast<u32>(records.size()), &generation);
      rc != OV_OK)
    return live_steps::report_front_end(*s, kLabel, rc);
  // A briefing shown over the pause menu is the stage a start plays.
  if (screen == FrontEndScreen::Briefing && s->shell_mode == FrontEndScreen::PauseMenu) s->shell_stage = stage;
  // Has to come after the pause menu test above, because it overwrites shell_mode.
  return entered(*s, screen, generation, kLabel);
}

// Ends a request that was answered by playing a movie: `result` goes to the engine as it is, and
// the session lands on the main menu. The kind is checked first, so a call without such a request
// changes nothing.
int live_shell_movie_finish(LiveSession* s, u32 result) {
  if (s == nullptr || s->shell == 0 || s->engine.shell_defeat_finish == nullptr) return kRefused;
  const u32 kind = s->shell_event.kind;
  if (kind != 7 && kind != 11 && kind != 14) return kRefused;
  constexpr const char* kLabel = "Retorno original após o filme";
  u64 generation = 0;
  if (const u32 rc = s->engine.shell_defeat_finish(s->shell, s->shell_generation, result, &generation); rc != OV_OK)
    return live_steps::report_front_end(*s, kLabel, rc);
  return entered(*s, screen_number(FrontEndScreen::MainMenu), generation, kLabel);
}

// Advances the credits by one frame. A state other than 0 returns with the frame in `credits`, for
// the caller to show; state 0 means the end, and the same call goes on to the main menu.
int live_shell_credits_frame(LiveSession* s, u32 value, OvShellCredits* credits) {
  if (s == nullptr || credits == nullptr || s->shell == 0 || s->shell_mode != FrontEndScreen::Credits || pending(*s) ||
      s->engine.shell_credits_frame == nullptr || s->engine.shell_menu_init == nullptr)
    return kRefused;
  if (const u32 rc = s->engine.shell_credits_frame(s->shell, s->shell_generation, value, credits); rc != OV_OK)
    return live_steps::report_front_end(*s, "Créditos originais", rc);
  // Stored at once, since the return to the main menu below must pass this newer generation.
  s->shell_generation = credits->generation;
  if (credits->state != 0) return 0;
  constexpr const char* kLabel = "Retorno original dos créditos";
  u64 generation = 0;
  // The main menu needs no host files, hence the null list.
  if (const u32 rc = s->engine.shell_menu_init(s->shell, s->shell_generation, nullptr, 0, &generation); rc != OV_OK)
    return live_steps::report_front_end(*s, kLabel, rc);
  return entered(*s, screen_number(FrontEndScreen::MainMenu), generation, kLabel);
}

namespace {

constexpr u32 kStageName = ov_common::session_addresses::kStageName;
constexpr u32 kStageSuffix = ov_common::session_addresses::kStageSuffix;

// A campaign step of the front end (a new game, the load list) entered.
int campaign_reset(LiveSession& s, const HostFiles& files, u32 screen, const char* label) {
  // Checked here rather than by the callers, which have already gathered the files by then. A
  // refusal leaves the screen and its pending request as they were.
  if (s.engine.shell_campaign_reset == nullptr) return kRefused;
  const auto records = files.records();
  u64 generation = 0;
  if (const u32 rc = s.engine.shell_campaign_reset(s.shell, s.shell_generation, records.data(),
                                                   static_cast<u32>(records.size()), &generation);
      rc != OV_OK)
    return live_steps::report_front_end(s, label, rc);
  return entered(s, screen, generation, label);
}

// A failure to read the front end's memory under `label`.
int memory_problem(LiveSession& s, const char* label, int rc) {
  // The file helpers leave their own text with kFileFailure; for other codes this is the first
  // message written.
  if (rc != kFileFailure)
    copy_text(s.error.data(), s.error.size(), std::string(label) + " (" + std::to_string(rc) + ")");
  return rc;
}

}  // namespace

// The paused game handed back by the pause menu, with the picture it was
// paused on.
int live_steps::resume_paused(LiveSession& s) {
  constexpr const char* kLabel = "Retorno do menu de pausa";
  // live_shell_begin stores this picture when it opens the pause menu, and a successful return
  // clears it. A screen opened without it has no game picture to go back to and is refused.
  if (s.pause_presentation.size() != kPresentationBytes) {
    copy_text(s.error.data(), s.error.size(), "Retorno do menu de pausa sem a apresentação do jogo");
    return kRefused;
  }
  if (s.engine.shell_resume == nullptr || s.engine.liberar_mundo == nullptr) return kRefused;
  u64 world = 0;
  OvFrameInput context{};
  // The engine returns a new world rather than the one the session holds. The old world and
  // renderer stay alive until the new pair is complete, so that a failure can go back to them.
  if (const u32 rc = s.engine.shell_resume(s.shell, s.shell_generation, &s.frame_context, &world, &context);
      rc != OV_OK)
    return live_steps::report_front_end(s, kLabel, rc);
  const u64 old_world = s.world, old_renderer = s.renderer;
  s.world = world;
  int rc = 0;
  // The new world has to be tied to the events contract again; a size of 0 marks a session without
  // one.
  if (s.events_contract.size != 0 && s.engine.eventos_reassociar != nullptr) {
    if (const u32 e = s.engine.eventos_reassociar(world, &s.events_contract); e != OV_OK) rc = static_cast<int>(e);
  }
  if (rc == 0) live_event_flc_declare(s);
  if (rc == 0) rc = live_steps::new_renderer(s, &s.pause_presentation);
  if (rc != 0) {
    // Undoes the change: a renderer is released only if the session got a new one, then the new
    // world goes and the old handles return. The screen, its request and the stored picture are
    // still there afterwards.
    if (s.renderer != old_renderer && s.renderer != 0) s.engine.render_liberar(s.renderer);
    s.engine.liberar_mundo(world);
    s.world = old_world;
    s.renderer = old_renderer;
    return live_steps::report_front_end(s, kLabel, static_cast<u32>(rc));
  }
  // Nothing below can return an error, so the screen and the old renderer and world are given up
  // only here.
  s.engine.shell_free(s.shell);
  s.shell = 0;
  s.shell_mode = 0;
  s.shell_event = OvShellEvent{};
  if (old_renderer != 0) s.engine.render_liberar(old_renderer);
  s.engine.liberar_mundo(old_world);
  s.frame_context = context;
  // The start of the stored presentation is the picture itself. The size test at the top
  // guarantees that this copy stays inside it.
  std::memcpy(s.surface.data(), s.pause_presentation.data(), kSurfaceBytes);
  s.palette = s.pause_palette;
  s.pause_presentation.clear();
  // Keys, queued input and the held button are cleared so that what was pressed in the menu does
  // not carry over into the game.
  s.key_states.fill(0);
  s.input_count = 0;
  live_steps::settle_keys(s);
  s.button_held = 0;
  return 0;
}

// Takes a loaded game that was saved in the pause menu back to play, by opening that menu and
// clicking its item as a player would. A world on another screen needs nothing and returns 0. If a
// step after the opening fails, the pause menu stays open.
int live_load_resume(LiveSession* s) {
  if (s == nullptr || s->validation != 0 || s->shell != 0 || s->status.stopped != 0 || s->world == 0 ||
      s->engine.missao_tela == nullptr)
    return kRefused;
  constexpr const char* kLabel = "Retomada da partida carregada";
  u32 screen = 0;
  if (const u32 rc = s->engine.missao_tela(s->world, &screen); rc != OV_OK)
    return live_steps::report_front_end(*s, kLabel, rc);
  if (screen != FrontEndScreen::PauseMenu) return 0;
  if (const int rc = live_shell_begin(s); rc != 0) return rc;
  // A click in the middle of the "Voltar ao jogo" item.
  constexpr u32 kBackToGame = 6;
  i32 zone[4] = {};
  if (const int rc = live_shell_zone(s, kBackToGame, zone); rc != 0) return rc;
  // A corner below 0, or a left or top edge not before its opposite one, means the item has no
  // area to click. The test also keeps negative numbers out of the unsigned coordinates below.
  if (zone[0] < 0 || zone[1] < 0 || zone[0] >= zone[2] || zone[1] >= zone[3]) {
    copy_text(s->error.data(), s->error.size(),
              "Retomada da partida carregada: o item \"Voltar ao jogo\" não tem zona");
    return kContractFailure;
  }
  OvShellInput input = s->shell_input;
  input.flags = 0;
  input.double_click = 0;
  // The middle between the edges: 100 and 220 give 160.
  input.x = static_cast<u32>((zone[0] + zone[2]) / 2);
  input.y = static_cast<u32>((zone[1] + zone[3]) / 2);
  // Press and release arrive in the same input, which makes a complete click in one call.
  input.left_down = input.left_up = 1;
  OvShellEvent event{};
  if (const int rc = live_shell_input(s, &input, &event); rc != 0) return rc;
  // The click must have produced exactly this request; resume_paused does not check the kind
  // itself.
  if (event.kind != FrontEndRequest::BackToGame) {
    copy_text(s->error.data(), s->error.size(),
              "Retomada da partida carregada: o menu de pausa devolveu o pedido " + std::to_string(event.kind));
    return kContractFailure;
  }
  return live_steps::resume_paused(*s);
}

// Opens the screen that the world itself asks for. It is refused while another screen is open,
// after the session has stopped, and for worlds on a screen other than the pause menu or the stage
// result.
int live_shell_begin(LiveSession* s) {
  if (s == nullptr || s->validation != 0 || s->shell != 0 || s->status.stopped != 0 || s->world == 0 ||
      s->engine.missao_tela == nullptr)
    return kRefused;
  u32 screen = 0;
  if (const u32 rc = s->engine.missao_tela(s->world, &screen); rc != OV_OK) return static_cast<int>(rc);
  if (screen != FrontEndScreen::PauseMenu && screen != FrontEndScreen::StageResult) return kRefused;
  if (screen == FrontEndScreen::PauseMenu) {
    // Captured before open_screen, which copies the menu's picture into the session. The palette
    // is saved along with it, because resume_paused restores both.
    std::vector<u8> presentation;
    if (const int rc = live_steps::capture_presentation(*s, presentation); rc != 0)
      return live_steps::report_front_end(*s, "Menu de pausa original", static_cast<u32>(rc));
    s->pause_presentation = std::move(presentation);
    s->pause_palette = s->palette;
  }
  return live_steps::open_screen(
      *s, screen, screen == FrontEndScreen::StageResult ? "Tela original de resultado" : "Menu de pausa original");
}

// Serves the requests that leave the current campaign state: back to the paused game, a new game
// or the load list. Requests to open a screen go to live_shell_show instead.
int live_shell_request(LiveSession* s) {
  if (s == nullptr || s->shell == 0) return kRefused;
  const u32 kind = s->shell_event.kind, value = s->shell_event.value;
  if (kind == FrontEndRequest::BackToGame) return live_steps::resume_paused(*s);
  if (kind != FrontEndRequest::Campaign) return kRefused;
  const char* label = value == FrontEndScreen::Briefing ? "Novo jogo original" : "Carregar jogo original";
  if (value != FrontEndScreen::Briefing && value != FrontEndScreen::LoadList) {
    copy_text(s->error.data(), s->error.size(),
              "Pedido original 2/" + std::to_string(value) + " (Novo jogo) ainda não disponível na tela preparada");
    return kContractFailure;
  }
  std::vector<u8> image;
  HostFiles files;
  int rc = world_image(*s, image);
  // A new game begins at stage 1, so its briefing is chosen by that number and not by the stage in
  // the world's memory.
  if (rc == 0)
    rc = value == FrontEndScreen::Briefing ? briefing_file(*s, image, 1, files) : slot_files(*s, image, files);
  if (rc != 0) return memory_problem(*s, label, rc);
  if (value == FrontEndScreen::LoadList)
    return campaign_reset(*s, files, screen_number(FrontEndScreen::LoadList), label);
  if (const int r = campaign_reset(*s, files, screen_number(FrontEndScreen::Briefing), label); r != 0) return r;
  // Set once the briefing is open, so that live_shell_load later starts stage 1. The load list
  // leaves the number alone.
  s->shell_stage = 1;
  return 0;
}

// After a victory, opens the briefing of the stage that follows. The engine names the next stage's
// file, and whether the data folder holds it decides between an ordinary briefing and the final
// one.
int live_shell_prepare(LiveSession* s) {
  if (s == nullptr || s->shell == 0 || s->shell_event.kind != FrontEndRequest::VictoryDone ||
      s->engine.shell_campaign_prepare == nullptr || s->engine.missao_nome_proxima == nullptr)
    return kRefused;
  constexpr const char* kLabel = "Preparação do briefing original";
  u8 buffer[256] = {};
  u32 length = 0;
  if (const u32 rc = s->engine.missao_nome_proxima(s->world, buffer, sizeof buffer, &length); rc != OV_OK)
    return live_steps::report_front_end(*s, "Próxima fase", rc);
  // The length is capped at the buffer for the copy; the next test then refuses 0 and anything
  // above 255.
  std::string next_path(reinterpret_cast<const char*>(buffer), std::min<u32>(length, sizeof buffer));
  std::string name;
  if (length < 1 || length > kTextLimit || !stage_file_name(next_path, name)) return kRefused;
  // The number stands in characters 5 and 6 of the name: '1' and '2' give 1 * 10 + 2 = 12.
  const u32 stage = static_cast<u32>((name[5] - '0') * 10 + (name[6] - '0'));
  const auto stage_bytes = native_files::read_whole(native_files::stage_folder(*s), name.c_str());
  // After the last stage, or where the data folder holds no next stage, the
  // campaign ends: the final briefing, then the campaign's end.
  const bool final_briefing = stage_bytes.missing;
  // A missing file is the expected end of the campaign; one that exists but cannot be read is an
  // error.
  if (!stage_bytes.ok && !final_briefing) {
    copy_text(s->error.data(), s->error.size(),
              "Falha ao ler dados originais do briefing: " + name + " / MONDE" + two_digits(stage) + ".TXT");
    return kFileFailure;
  }
  std::vector<u8> image;
  HostFiles files;
  if (!final_briefing) {
    // The stage file goes first in the list, before the briefing text. The final briefing is
    // prepared without it.
    files.paths.push_back(next_path);
    files.contents.push_back(stage_bytes.bytes);
  }
  int rc = world_image(*s, image);
  if (rc == 0) rc = briefing_file(*s, image, stage, files);
  if (rc != 0) return memory_problem(*s, kLabel, rc);
  const auto records = files.records();
  u64 generation = 0;
  if (const u32 r = s->engine.shell_campaign_prepare(
          s->shell, s->shell_generation, reinterpret_cast<const u8*>(next_path.data()),
          static_cast<u32>(next_path.size()), records.data(), static_cast<u32>(records.size()), &generation);
      r != OV_OK)
    return live_steps::report_front_end(*s, kLabel, r);
  return entered(*s, screen_number(final_briefing ? FrontEndScreen::FinalBriefing : FrontEndScreen::Briefing),
                 generation, kLabel);
}

// Starts play from a screen that asked for a mission. With a stage chosen by a briefing it works
// out that stage's path and checks it before going on; otherwise continue_stage runs without a
// path.
int live_shell_load(LiveSession* s) {
  if (s == nullptr || s->shell == 0 || s->shell_event.kind != FrontEndRequest::StartMission) return kRefused;
  if (s->shell_stage < 1 || s->shell_stage > kLastStage)
    return live_steps::continue_stage(*s, s->difficulty, true, nullptr);
  // The chosen stage's legacy path. The running stage started again: the
  // path its game's state names (with the variant the state chooses). A new
  // campaign's first stage: the game's folder, the stage name with the
  // stage's two digits, and the name's end (it has no variant).
  constexpr const char* kLabel = "Nova campanha";
  // strnlen stops at the end of the array, so a name that fills it without a NUL is still read
  // correctly.
  const std::string mission(s->mission.data(), strnlen(s->mission.data(), s->mission.size()));
  const auto running = ov_common::stage_names::parse(mission);
  // `running` is empty when the session's mission name cannot be parsed; that counts as a
  // different stage, and the path is then built from the texts.
  const bool same_stage = running && u32{running->mission} == s->shell_stage;
  std::string path;
  // Stage 1 takes the other branch even when it is the one running, so its path comes from the
  // game's texts and has no variant.
  if (same_stage && s->shell_stage != 1) {
    if (const int rc = live_steps::stage_path(*s, path); rc != 0) return rc;
  } else {
    std::vector<u8> image;
    std::string folder, stage_name, suffix;
    int rc = world_image(*s, image);
    if (rc == 0) rc = legacy_text(image, kGameFolder, folder);
    if (rc == 0) rc = legacy_text(image, kStageName, stage_name);
    if (rc == 0) rc = legacy_text(image, kStageSuffix, suffix);
    // Exactly 14 characters, so that the two digits written at 12 replace the last two: stage 3
    // ends the name in "03".
    if (rc == 0 && stage_name.size() != 14) rc = kRefused;
    if (rc != 0) return memory_problem(*s, kLabel, rc);
    stage_name.replace(12, 2, two_digits(s->shell_stage));
    path = folder + stage_name + suffix;
  }
  std::string name;
  // Whichever way the path was made, it is parsed again, and its stage must equal the chosen one.
  // A text in memory that leads elsewhere is reported instead of starting another stage.
  const auto chosen = stage_file_name(path, name) ? ov_common::stage_names::parse(name) : std::nullopt;
  if (!chosen || u32{chosen->mission} != s->shell_stage) {
    copy_text(s->error.data(), s->error.size(),
              std::string(kLabel) + ": \"" + path + "\" is not a file of stage " + two_digits(s->shell_stage));
    return kContractFailure;
  }
  return live_steps::continue_stage(*s, s->difficulty, true, &path);
}

namespace live_steps {

// Gives a new screen the cursor and counters of the world it opens over, so its first input
// continues from there. The values are collected first and shell_input is written last, so a
// failed lookup leaves the old input in place.
int seed_front_end_input(LiveSession& s) {
  std::vector<u8> image;
  if (const int rc = world_memory::project(s.engine, s.world, image); rc != 0) return rc;
  const u32 addresses[] = {kCursorX, kCursorY, kFrameCounter, kThirdFrameCounter};
  // Paired by position with the addresses above: two bytes for a cursor coordinate, four for a
  // frame counter.
  const u32 sizes[] = {2, 2, 4, 4};
  u32 values[4] = {};
  for (int i = 0; i < 4; ++i) {
    const u8* at = nullptr;
    if (const int rc = world_memory::find(image, addresses[i], sizes[i], at); rc != 0) return rc;
    values[i] = sizes[i] == 2 ? ov_common::le::u16_at(at) : ov_common::le::u32_at(at);
  }
  s.shell_input = OvShellInput{1, 0, values[0], values[1], 0, 0, 0, values[2], values[3], 0};
  return 0;
}

}  // namespace live_steps

// The handle is tested too, so a mode is reported only while a screen is open; 0 stands for none.
u32 live_shell_mode(const LiveSession* s) { return s != nullptr && s->shell != 0 ? s->shell_mode : 0; }

// Gives the caller the last input as a base for the next one. Flags and double click are cleared
// in the copy, as they would otherwise be repeated.
int live_shell_state(const LiveSession* s, OvShellInput* out) {
  if (s == nullptr || out == nullptr || s->shell == 0) return kRefused;
  *out = s->shell_input;
  out->flags = 0;
  out->double_click = 0;
  return 0;
}

// Passes one input to the screen and stores the resulting event. An event with a kind other than 0
// is a request, which blocks further input until one of the serving calls has dealt with it.
int live_shell_input(LiveSession* s, const OvShellInput* input, OvShellEvent* event) {
  if (s == nullptr || input == nullptr || event == nullptr || s->shell == 0 || pending(*s) ||
      s->engine.shell_input == nullptr)
    return kRefused;
  // Filled locally first: if the engine reports an error, neither the session nor the caller's
  // event has changed.
  OvShellEvent out{};
  if (const u32 rc = s->engine.shell_input(s->shell, s->shell_generation, input, &out); rc != OV_OK)
    return live_steps::report_front_end(*s, "Entrada na tela original", rc);
  s->shell_generation = out.generation;
  s->shell_input = *input;
  s->shell_event = out;
  *event = out;
  return 0;
}

int live_shell_draw(LiveSession* s, u32 time) {
  if (s == nullptr || s->shell == 0 || pending(*s) || s->engine.shell_draw == nullptr) return kRefused;
  u64 generation = 0;
  if (const u32 rc = s->engine.shell_draw(s->shell, s->shell_generation, time, &generation); rc != OV_OK)
    return live_steps::report_front_end(*s, "Tela original", rc);
  s->shell_generation = generation;
  // Kept in the stored input, so live_shell_state hands out the time of the latest drawing.
  s->shell_input.clock = time;
  return live_steps::copy_front_end_picture(*s, "Tela original");
}

// The whole table is checked before it is copied, so a bad record leaves the earlier slots in
// place. The first byte of a record must be 0 or 1, and slot_files later takes the records marked
// 1.
int live_shell_slots(LiveSession* s, const u8* table, u32 size) {
  if (s == nullptr || table == nullptr || size != kSlotTableBytes) return kRefused;
  for (u32 i = 0; i < kSlotCount; ++i)
    if (table[i * kSlotRecordBytes] > 1) return kRefused;
  std::memcpy(s->slots.data(), table, kSlotTableBytes);
  return 0;
}

// Reads the open screen's memory through a temporary world exported by the engine, not through the
// session's own world. `out` needs room for `length` bytes and is written on success alone.
int live_shell_peek(LiveSession* s, u32 address, u32 length, u8* out) {
  if (s == nullptr || out == nullptr || length == 0 || length > kShellPeekLimit || s->shell == 0 ||
      s->engine.shell_export_world == nullptr || s->engine.liberar_mundo == nullptr)
    return kRefused;
  constexpr const char* kLabel = "Leitura da tela original";
  u64 world = 0;
  if (const u32 rc = s->engine.shell_export_world(s->shell, s->shell_generation, &world); rc != OV_OK)
    return live_steps::report_front_end(*s, kLabel, rc);
  std::vector<u8> image;
  int rc = world_memory::project(s->engine, world, image);
  const u8* at = nullptr;
  if (rc == 0) rc = world_memory::find(image, address, length, at);
  // Released before the result is looked at, so that failures give it back too. `at` points into
  // `image`, which is still alive for the copy below.
  s->engine.liberar_mundo(world);
  if (rc != 0) {
    copy_text(s->error.data(), s->error.size(), std::string(kLabel) + " (" + std::to_string(rc) + ")");
    return rc;
  }
  std::memcpy(out, at, length);
  return 0;
}

// Zone 6 is read 96 bytes into the table and comes out as left, top, right, bottom. The session is
// checked by live_shell_peek, and `out` stays unwritten if the read fails.
int live_shell_zone(LiveSession* s, u32 index, i32* out) {
  if (out == nullptr || index >= kZoneCount) return kRefused;
  u8 bytes[kZoneBytes] = {};
  if (const int rc = live_shell_peek(s, kZoneTable + kZoneBytes * index, kZoneBytes, bytes); rc != 0) return rc;
  for (u32 i = 0; i < 4; ++i) out[i] = static_cast<i32>(ov_common::le::u32_at(bytes + 4 * i));
  return 0;
}

// Sets the count to 0 before asking the engine. Its code is returned as it is, without a text in
// the session's error.
int live_cd_events(LiveSession* s, OvFrameEvent* out, u32 capacity, u32* count) {
  if (s == nullptr || count == nullptr || s->validation != 0 || s->world == 0 || s->engine.eventos_quadro == nullptr)
    return kRefused;
  *count = 0;
  return static_cast<int>(s->engine.eventos_quadro(s->world, out, capacity, count));
}

// A key without a role on these screens gives 0, which sets no flag in an input.
u32 live_shell_key_flag(u32 virtual_key) {
  using ov_common::VirtualKey;
  switch (virtual_key) {
    case code(VirtualKey::Enter):
      return OV_SHELL_ATIVAR;
    case code(VirtualKey::Up):
      return OV_SHELL_ANTERIOR;
    case code(VirtualKey::Down):
      return OV_SHELL_PROXIMO;
    case code(VirtualKey::Escape):
      return OV_SHELL_VOLTAR;
    default:
      return 0;
  }
}

// Adjusts the time of a click on a briefing; on other screens it is returned unchanged. With
// round_up it becomes a multiple of 10: 1234 gives 1240 and 1230 stays. Without it, multiples are
// avoided: 1230 gives 1231 and 1234 stays.
u32 live_shell_click_clock(u32 screen, u32 time, u32 round_up) {
  if (!ov_common::is_briefing(screen)) return time;
  if (round_up != 0) {
    const u32 rest = time % kRoundTo;
    // A time that cannot be raised to the next multiple stays as it is.
    return rest == 0 || time > 0xFFFFFFFFu - (kRoundTo - rest) ? time : time + (kRoundTo - rest);
  }
  // The sum cannot overflow, because the largest u32, 4294967295, is not a multiple of 10.
  return time % kRoundTo == 0 ? time + 1 : time;
}

// Copies a credits frame into the session's picture. State 1 is required, `pixels` must hold width
// times height bytes without gaps between rows, and `palette` must hold kPaletteBytes.
int live_shell_credits_present(LiveSession* s, const OvShellCredits* c, const u8* pixels, const u8* palette) {
  if (s == nullptr || c == nullptr || pixels == nullptr || palette == nullptr || s->shell == 0 ||
      s->shell_mode != FrontEndScreen::Credits || c->state != 1)
    return kRefused;
  // Added in 64 bits, so a large position plus a size cannot wrap round to a small number and
  // pass. This test keeps the row copies below inside the surface.
  if (u64{c->x} + c->width > kSurfaceWidth || u64{c->y} + c->height > kSurfaceHeight) {
    // A movie larger than the place the credits screen keeps for it.
    copy_text(s->error.data(), s->error.size(),
              "Créditos originais: o quadro de " + std::to_string(c->width) + " x " + std::to_string(c->height) +
                  " do CREDITS.FLC não cabe na tela a partir de (" + std::to_string(c->x) + ", " +
                  std::to_string(c->y) + ")");
    return kRefused;
  }
  // The frame's rows are `width` bytes apart and the surface's kSurfaceWidth, so each is copied on
  // its own: with x 10 and y 5, row 2 starts at 7 * kSurfaceWidth + 10.
  for (u32 row = 0; row < c->height; ++row)
    std::memcpy(s->surface.data() + (c->y + row) * kSurfaceWidth + c->x, pixels + std::size_t{row} * c->width,
                c->width);
  std::memcpy(s->palette.data(), palette, kPaletteBytes);
  return 0;
}

}  // namespace ov_bridge
