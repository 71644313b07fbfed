// Opening a legacy front-end screen over a session's world: the front-end
// session over the renderer's assets and the two sprite banks, then the
// screen's background picture painted and copied into the session.
#include "bridge/engine_table.hpp"
#include "bridge/live_session.hpp"

#include "live_steps.hpp"
#include "native_files.hpp"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace ov_bridge {

namespace {

// The assets are numbered 0 to 8. With legacy data, 7 and 8 are not read from files but filled by
// two tables of kTableBytes each.
constexpr u32 kShellAssets = 9;
constexpr u32 kTableBytes = 256;

// Returns the code it stands for, so a caller can store the text and leave in one statement.
int file_problem(LiveSession& s, const std::string& text) {
  copy_text(s.error.data(), s.error.size(), text);
  return kFileFailure;
}

// The data file a screen's background names, or null.
const char* background_file(const char* name) {
  // The left names are compared exactly, with their backslash and lower case: "\titre.pie" gives
  // TITRE.PIE, while "titre.pie" gives null.
  static const char* const kNames[][2] = {{"\\ecranfin.lzs", "ECRANFIN.LZS"},
                                          {"\\pagemis2.pie", "PAGEMIS2.PIE"},
                                          {"\\pagemis.pie", "PAGEMIS.PIE"},
                                          {"\\titre.pie", "TITRE.PIE"},
                                          {"\\credits.pie", "CREDITS.PIE"}};
  for (const auto& n : kNames)
    if (std::strcmp(name, n[0]) == 0) return n[1];
  return nullptr;
}

// The screen's background decoded, painted and copied into the session.
int paint(LiveSession& s, const char* label) {
  OvShellPlan plan{};
  if (const u32 rc = s.engine.shell_plan(s.shell, s.shell_mode, &plan); rc != OV_OK)
    return live_steps::report_front_end(s, label, rc);
  // One byte longer than the field and zeroed, so a name that fills the whole field still ends in
  // a NUL for strcmp.
  char name[sizeof plan.background + 1] = {};
  std::memcpy(name, plan.background, sizeof plan.background);
  const char* file = background_file(name);
  if (file == nullptr) {
    copy_text(s.error.data(), s.error.size(), std::string(label) + ": no background for the screen (" + name + ")");
    return kContractFailure;
  }
  const auto bytes = native_files::read_whole(native_files::asset_folder(s), file);
  std::vector<u8> picture(kSurfaceBytes, 0);
  // The picture is decoded only when the read succeeded. A missing file and one the engine cannot
  // decode share the same message.
  if (!bytes.ok || s.engine.shell_imagem_cd(bytes.bytes.data(), static_cast<u32>(bytes.bytes.size()), picture.data(),
                                            kSurfaceBytes) != OV_OK)
    return file_problem(s, std::string("Fundo original ausente ou inválido: ") + file);
  u64 generation = 0;
  if (const u32 rc =
          s.engine.shell_paint_prepared(s.shell, s.shell_generation, picture.data(), kSurfaceBytes, &generation);
      rc != OV_OK)
    return live_steps::report_front_end(s, label, rc);
  // Painting takes the current generation and returns the next one, which has to be stored before
  // a later call passes it on.
  s.shell_generation = generation;
  return live_steps::copy_front_end_picture(s, label);
}

}  // namespace

namespace live_steps {

// The engine's code comes back as the result, so callers report and return in one step.
int report_front_end(LiveSession& s, const char* label, u32 code) {
  copy_text(s.error.data(), s.error.size(),
            std::string(label) + " · ABI " + std::to_string(code) + ": " + engine_text(s.engine, kEngineTextLimit));
  return static_cast<int>(code);
}

int paint_screen(LiveSession& s, const char* label) { return paint(s, label); }

int open_screen(LiveSession& s, u32 screen, const char* label) {
  // The slots have different function types, so they are compared as plain addresses. The check
  // runs before any file is read or screen created, and a missing one changes nothing but the
  // error text.
  for (const auto* slot :
       {reinterpret_cast<const void*>(s.engine.shell_create), reinterpret_cast<const void*>(s.engine.shell_plan),
        reinterpret_cast<const void*>(s.engine.shell_paint_prepared),
        reinterpret_cast<const void*>(s.engine.shell_copy), reinterpret_cast<const void*>(s.engine.shell_imagem_cd),
        reinterpret_cast<const void*>(s.engine.mundo_tabelas_sombra_luz),
        reinterpret_cast<const void*>(s.engine.shell_free)})
    if (slot == nullptr) return file_problem(s, std::string(label) + ": " + missing_export("the front-end family"));

  // The renderer's assets 0 to 6, the shadow and lighting tables of the
  // world in place of assets 7 and 8, and the two sprite banks.
  std::vector<native_files::WholeFile> files;
  for (u32 i = 0; i < kShellAssets; ++i) {
    if (s.legacy_data != 0 && i >= 7) break;
    files.push_back(
        native_files::read_whole(native_files::asset_folder(s), ("asset" + std::to_string(i) + ".bin").c_str()));
    if (!files.back().ok) return file_problem(s, files.back().problem);
  }
  std::vector<u8> shadow(kTableBytes), lighting(kTableBytes);
  // These tables are computed from the session's world, which must therefore exist before a screen
  // is opened.
  if (s.legacy_data != 0) {
    if (const u32 rc = s.engine.mundo_tabelas_sombra_luz(s.world, shadow.data(), lighting.data()); rc != OV_OK)
      return live_steps::report_front_end(s, label, rc);
  }
  for (const char* bank : {"MENU.CMP", "INVENTE.CMP"}) {
    files.push_back(native_files::read_whole(native_files::asset_folder(s), bank));
    if (!files.back().ok) return file_problem(s, files.back().problem);
  }
  std::vector<OvShellBytes> spans;
  // A span is an address and a length, not a copy. `files`, `shadow` and `lighting` must not
  // change until shell_create has returned.
  auto span = [](const std::vector<u8>& bytes) {
    return OvShellBytes{reinterpret_cast<std::uintptr_t>(bytes.data()), static_cast<u32>(bytes.size()), 0};
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    // With legacy data, files[7] is MENU.CMP, so the tables go in just before it. Both layouts
    // give eleven spans: 0 to 8 the assets and tables, 9 MENU.CMP, 10 INVENTE.CMP.
    if (s.legacy_data != 0 && i == 7) {
      spans.push_back(span(shadow));
      spans.push_back(span(lighting));
    }
    spans.push_back(span(files[i].bytes));
  }
  u64 shell = 0;
  if (const u32 rc = s.engine.shell_create(1, s.world, spans.data(), static_cast<u32>(spans.size()), s.surface.data(),
                                           kSurfaceBytes, &shell);
      rc != OV_OK)
    return live_steps::report_front_end(s, label, rc);
  // These fields are set before the picture is painted, because paint reads the screen's handle,
  // mode and generation from the session.
  s.shell = shell;
  s.shell_mode = screen;
  s.shell_generation = 0;
  s.shell_event = OvShellEvent{};
  if (const int rc = live_steps::seed_front_end_input(s); rc != 0) {
    copy_text(s.error.data(), s.error.size(),
              std::string(label) + ": the world's cursor cannot be read (" + std::to_string(rc) + ")");
    // Handle and mode are cleared together, so a failed opening leaves no screen that the other
    // calls would take for an open one.
    s.engine.shell_free(s.shell);
    s.shell = 0;
    s.shell_mode = 0;
    return rc;
  }
  // A new screen closes the options screen.
  if (s.options != 0 && s.engine.opcoes_fechar != nullptr) s.engine.opcoes_fechar(s.options);
  s.options_open = 0;
  // The last step that can fail. It takes back the new screen, but the options screen closed above
  // stays closed.
  if (const int rc = paint(s, label); rc != 0) {
    s.engine.shell_free(s.shell);
    s.shell = 0;
    s.shell_mode = 0;
    return rc;
  }
  return 0;
}

}  // namespace live_steps

}  // namespace ov_bridge
