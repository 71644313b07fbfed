// The open legacy front-end screen: its input, its drawing, the save slots
// the lists show, the credits pictures and reads of the front end's memory.
#include "bridge/front_end_screens.hpp"

#include "live_steps.hpp"
#include "native_files.hpp"
#include "world_memory.hpp"

#include <cstring>
#include <string>
#include <vector>

namespace ov_bridge {

namespace {

constexpr u32 kRoundTo = 10;
// The legacy game's clickable zones: four u32 per zone.
constexpr u32 kZoneTable = 0x5099B4;
constexpr u32 kZoneBytes = 16;
// What the screen was shown with when it opened: the cursor (two u16) and the
// two frame counters (u32).
constexpr u32 kCursorX = 0x5099A8;
constexpr u32 kCursorY = 0x5099AA;
constexpr u32 kFrameCounter = 0x508F7C;
constexpr u32 kThirdFrameCounter = 0x508F84;

int report(LiveSession& s, const char* label, u32 code) { return live_steps::report_front_end(s, label, code); }

bool pending(const LiveSession& s) { return s.shell_event.kind != 0; }

u32 little(const u8* at, u32 bytes) {
  u32 v = 0;
  for (u32 i = 0; i < bytes; ++i) v |= u32{at[i]} << (8 * i);
  return v;
}

// The legacy game's folder text, and the table of the save slots' file
// paths (one u32 text address per slot).
constexpr u32 kGameFolder = 0x509594;
constexpr u32 kTextLimit = 255;
constexpr u32 kSlotPaths = 0x497128;
constexpr u32 kCreditsHeader = 128;
constexpr u32 kRequestShow = 1, kRequestShowAgain = 6, kRequestCredits = 8;

// A NUL-terminated legacy text of at most 255 characters at `address`: 0, 1
// when it runs longer, 3 or 12 from the projection.
int legacy_text(const std::vector<u8>& image, u32 address, std::string& out) {
  out.clear();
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
  std::vector<std::string> paths;
  std::vector<std::vector<u8>> contents;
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
  if (movie.missing) return 0;
  if (!movie.ok || movie.bytes.size() < kCreditsHeader) {
    copy_text(s.error.data(), s.error.size(), "Falha ao ler o CREDITS.FLC original");
    return kFileFailure;
  }
  std::string folder;
  if (const int rc = legacy_text(image, kGameFolder, folder); rc != 0) return rc;
  files.paths.push_back(folder + "\\Events\\CREDITS.FLC");
  files.contents.emplace_back(movie.bytes.begin(), movie.bytes.begin() + kCreditsHeader);
  return 0;
}

// The save slots in use, in slot order: each the legacy save file's path and
// "SAV3" with the slot's label.
int slot_files(LiveSession& s, const std::vector<u8>& image, HostFiles& files) {
  for (u32 slot = 0; slot < kSlotCount; ++slot) {
    const u8* record = s.slots.data() + slot * kSlotRecordBytes;
    if (record[0] != 1) continue;
    const u8* at = nullptr;
    if (const int rc = world_memory::find(image, kSlotPaths + 4 * slot, 4, at); rc != 0) return rc;
    std::string path;
    if (const int rc = legacy_text(image, little(at, 4), path); rc != 0) return rc;
    if (path.empty()) return kRefused;
    std::vector<u8> content = {'S', 'A', 'V', '3'};
    content.insert(content.end(), record + 1, record + kSlotRecordBytes);
    files.paths.push_back(path);
    files.contents.push_back(std::move(content));
  }
  return 0;
}

// The screen the front end entered once a request was served: its mode, no
// request, the input's flags and buttons cleared, the picture painted.
int entered(LiveSession& s, u32 screen, u64 generation, const char* label) {
  s.shell_generation = generation;
  s.shell_mode = screen;
  s.shell_event = OvShellEvent{};
  s.shell_input.flags = 0;
  s.shell_input.left_down = s.shell_input.left_up = s.shell_input.double_click = 0;
  return live_steps::paint_screen(s, label);
}

}  // namespace

int live_shell_show(LiveSession* s) {
  if (s == nullptr || s->shell == 0 || s->engine.shell_menu_init == nullptr) return kRefused;
  const u32 kind = s->shell_event.kind;
  if (kind != kRequestShow && kind != kRequestShowAgain && kind != kRequestCredits) return kRefused;
  const u32 screen = kind == kRequestCredits ? kScreenCredits : s->shell_event.value;
  constexpr const char* kLabel = "Tela original";
  if (screen == kScreenBriefing || screen == kScreenMenuBriefing) {
    copy_text(s->error.data(), s->error.size(), "Tela original: the briefings are not served yet (not built yet)");
    return kContractFailure;
  }
  HostFiles files;
  const bool lists = screen >= 12 && screen <= 14;
  if (screen == kScreenCredits || lists) {
    std::vector<u8> image;
    int rc = world_memory::project(s->engine, s->world, image);
    if (rc == 0) rc = screen == kScreenCredits ? credits_file(*s, image, files) : slot_files(*s, image, files);
    if (rc != 0) {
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
    return report(*s, kLabel, rc);
  return entered(*s, screen, generation, kLabel);
}

int live_shell_movie_finish(LiveSession* s, u32 result) {
  if (s == nullptr || s->shell == 0 || s->engine.shell_defeat_finish == nullptr) return kRefused;
  const u32 kind = s->shell_event.kind;
  if (kind != 7 && kind != 11 && kind != 14) return kRefused;
  constexpr const char* kLabel = "Retorno original após o filme";
  u64 generation = 0;
  if (const u32 rc = s->engine.shell_defeat_finish(s->shell, s->shell_generation, result, &generation); rc != OV_OK)
    return report(*s, kLabel, rc);
  return entered(*s, kScreenMainMenu, generation, kLabel);
}

int live_shell_credits_frame(LiveSession* s, u32 value, OvShellCredits* credits) {
  if (s == nullptr || credits == nullptr || s->shell == 0 || s->shell_mode != kScreenCredits || pending(*s) ||
      s->engine.shell_credits_frame == nullptr || s->engine.shell_menu_init == nullptr)
    return kRefused;
  if (const u32 rc = s->engine.shell_credits_frame(s->shell, s->shell_generation, value, credits); rc != OV_OK)
    return report(*s, "Créditos originais", rc);
  s->shell_generation = credits->generation;
  if (credits->state != 0) return 0;
  constexpr const char* kLabel = "Retorno original dos créditos";
  u64 generation = 0;
  if (const u32 rc = s->engine.shell_menu_init(s->shell, s->shell_generation, nullptr, 0, &generation); rc != OV_OK)
    return report(*s, kLabel, rc);
  return entered(*s, kScreenMainMenu, generation, kLabel);
}

namespace live_steps {

int seed_front_end_input(LiveSession& s) {
  std::vector<u8> image;
  if (const int rc = world_memory::project(s.engine, s.world, image); rc != 0) return rc;
  const u32 addresses[] = {kCursorX, kCursorY, kFrameCounter, kThirdFrameCounter};
  const u32 sizes[] = {2, 2, 4, 4};
  u32 values[4] = {};
  for (int i = 0; i < 4; ++i) {
    const u8* at = nullptr;
    if (const int rc = world_memory::find(image, addresses[i], sizes[i], at); rc != 0) return rc;
    values[i] = little(at, sizes[i]);
  }
  s.shell_input = OvShellInput{1, 0, values[0], values[1], 0, 0, 0, values[2], values[3], 0};
  return 0;
}

}  // namespace live_steps

u32 live_shell_mode(const LiveSession* s) { return s != nullptr && s->shell != 0 ? s->shell_mode : 0; }

int live_shell_state(const LiveSession* s, OvShellInput* out) {
  if (s == nullptr || out == nullptr || s->shell == 0) return kRefused;
  *out = s->shell_input;
  out->flags = 0;
  out->double_click = 0;
  return 0;
}

int live_shell_input(LiveSession* s, const OvShellInput* input, OvShellEvent* event) {
  if (s == nullptr || input == nullptr || event == nullptr || s->shell == 0 || pending(*s) ||
      s->engine.shell_input == nullptr)
    return kRefused;
  OvShellEvent out{};
  if (const u32 rc = s->engine.shell_input(s->shell, s->shell_generation, input, &out); rc != OV_OK)
    return report(*s, "Entrada na tela original", rc);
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
    return report(*s, "Tela original", rc);
  s->shell_generation = generation;
  s->shell_input.clock = time;
  return live_steps::copy_front_end_picture(*s, "Tela original");
}

int live_shell_slots(LiveSession* s, const u8* table, u32 size) {
  if (s == nullptr || table == nullptr || size != kSlotTableBytes) return kRefused;
  for (u32 i = 0; i < kSlotCount; ++i)
    if (table[i * kSlotRecordBytes] > 1) return kRefused;
  std::memcpy(s->slots.data(), table, kSlotTableBytes);
  return 0;
}

int live_shell_peek(LiveSession* s, u32 address, u32 length, u8* out) {
  if (s == nullptr || out == nullptr || length == 0 || length > kShellPeekLimit || s->shell == 0 ||
      s->engine.shell_export_world == nullptr || s->engine.liberar_mundo == nullptr)
    return kRefused;
  constexpr const char* kLabel = "Leitura da tela original";
  u64 world = 0;
  if (const u32 rc = s->engine.shell_export_world(s->shell, s->shell_generation, &world); rc != OV_OK)
    return report(*s, kLabel, rc);
  std::vector<u8> image;
  int rc = world_memory::project(s->engine, world, image);
  const u8* at = nullptr;
  if (rc == 0) rc = world_memory::find(image, address, length, at);
  s->engine.liberar_mundo(world);
  if (rc != 0) {
    copy_text(s->error.data(), s->error.size(), std::string(kLabel) + " (" + std::to_string(rc) + ")");
    return rc;
  }
  std::memcpy(out, at, length);
  return 0;
}

int live_shell_zone(LiveSession* s, u32 index, i32* out) {
  if (out == nullptr || index >= kZoneCount) return kRefused;
  u8 bytes[kZoneBytes] = {};
  if (const int rc = live_shell_peek(s, kZoneTable + kZoneBytes * index, kZoneBytes, bytes); rc != 0) return rc;
  for (u32 i = 0; i < 4; ++i) out[i] = static_cast<i32>(little(bytes + 4 * i, 4));
  return 0;
}

int live_cd_events(LiveSession* s, OvFrameEvent* out, u32 capacity, u32* count) {
  if (s == nullptr || count == nullptr || s->validation != 0 || s->world == 0 || s->engine.eventos_quadro == nullptr)
    return kRefused;
  *count = 0;
  return static_cast<int>(s->engine.eventos_quadro(s->world, out, capacity, count));
}

u32 live_shell_click_clock(u32 screen, u32 time, u32 round_up) {
  if (screen != kScreenBriefing && screen != kScreenMenuBriefing) return time;
  if (round_up != 0) {
    const u32 rest = time % kRoundTo;
    // A time that cannot be raised to the next multiple stays as it is.
    return rest == 0 || time > 0xFFFFFFFFu - (kRoundTo - rest) ? time : time + (kRoundTo - rest);
  }
  return time % kRoundTo == 0 ? time + 1 : time;
}

int live_shell_credits_present(LiveSession* s, const OvShellCredits* c, const u8* pixels, const u8* palette) {
  if (s == nullptr || c == nullptr || pixels == nullptr || palette == nullptr || s->shell == 0 ||
      s->shell_mode != kScreenCredits || c->state != 1 || u64{c->x} + c->width > kSurfaceWidth ||
      u64{c->y} + c->height > kSurfaceHeight)
    return kRefused;
  for (u32 row = 0; row < c->height; ++row)
    std::memcpy(s->surface.data() + (c->y + row) * kSurfaceWidth + c->x, pixels + std::size_t{row} * c->width,
                c->width);
  std::memcpy(s->palette.data(), palette, kPaletteBytes);
  return 0;
}

}  // namespace ov_bridge
