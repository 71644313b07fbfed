// The options screen over the legacy menus: created once from the
// application's values, shown on request, fed the front-end input and drawn
// into the session's surface.
#include "bridge/options_screen.hpp"
#include "common/front_end_screens.hpp"

#include "common/input_codes.hpp"
#include "live_steps.hpp"
#include "native_files.hpp"

#include <array>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace ov_bridge {

namespace {

constexpr const char* kOptionsLabel = "Tela de opções";
// Frame counts between two inputs that the screen takes as they are; a
// longer or backward step counts as one.
constexpr u32 kTickLimit = 9;

int report(LiveSession& s, u32 code) { return live_steps::report_front_end(s, kOptionsLabel, code); }

bool request_pending(const LiveSession& s) { return s.shell_event.kind != 0; }

bool over_a_menu(const LiveSession& s) {
  return s.shell_mode == ov_common::FrontEndScreen::MainMenu || s.shell_mode == ov_common::FrontEndScreen::PauseMenu;
}

// Every export the screen is created and driven with.
bool options_bound(const EngineTable& e) {
  return e.opcoes_versao != nullptr && e.opcoes_criar != nullptr && e.opcoes_definir != nullptr &&
         e.opcoes_entrada != nullptr && e.opcoes_sobrepor != nullptr && e.opcoes_desenhar != nullptr &&
         e.opcoes_botao != nullptr && e.opcoes_fechar != nullptr && e.opcoes_liberar != nullptr;
}

void reset(OvOpcoesEvento& event) {
  event.kind = 0;
  event.consumed = 0;
  event.item = 0xFFFFFFFFu;
  event.open = 0;
}

int draw_options(LiveSession& s) {
  if (const u32 rc = s.engine.opcoes_desenhar(s.options, s.shell, s.surface.data(), kSurfaceBytes, s.palette.data(),
                                              kPaletteBytes);
      rc != OV_OK)
    return report(s, rc);
  return 0;
}

}  // namespace

namespace live_steps {

int copy_front_end_picture(LiveSession& s, const char* label) {
  std::vector<u8> surface;
  try {
    surface.assign(kSurfaceBytes, 0);
  } catch (const std::bad_alloc&) {
    return kFileFailure;
  }
  std::array<u8, kPaletteBytes> palette{};
  u32 rc =
      s.engine.shell_copy(s.shell, s.shell_generation, surface.data(), kSurfaceBytes, palette.data(), kPaletteBytes);
  // The options button over the menu's picture.
  if (rc == OV_OK && s.options != 0 && s.engine.opcoes_sobrepor != nullptr)
    rc = s.engine.opcoes_sobrepor(s.options, s.shell, surface.data(), kSurfaceBytes);
  if (rc != OV_OK) return report_front_end(s, label, rc);
  std::memcpy(s.surface.data(), surface.data(), kSurfaceBytes);
  s.palette = palette;
  return 0;
}

}  // namespace live_steps

int live_options_sync(LiveSession* s, const OvOpcoesValores* values) {
  if (s == nullptr || values == nullptr) return kRefused;
  if (s->validation != 0 || !options_bound(s->engine) || s->engine.opcoes_versao() != OV_OPCOES_VERSAO)
    return kContractFailure;
  if (s->options != 0) {
    if (const u32 rc = s->engine.opcoes_definir(s->options, values); rc != OV_OK) return report(*s, rc);
    return 0;
  }
  if (s->engine.shell_imagem_cd == nullptr) return kContractFailure;
  const auto title = native_files::read_whole(native_files::asset_folder(*s), "TITRE.PIE");
  if (!title.ok) {
    copy_text(s->error.data(), s->error.size(), std::string(kOptionsLabel) + ": " + title.problem);
    return kFileFailure;
  }
  std::vector<u8> picture;
  try {
    picture.assign(kSurfaceBytes, 0);
  } catch (const std::bad_alloc&) {
    return kFileFailure;
  }
  if (const u32 rc = s->engine.shell_imagem_cd(title.bytes.data(), static_cast<u32>(title.bytes.size()), picture.data(),
                                               kSurfaceBytes);
      rc != OV_OK)
    return report(*s, rc);
  u64 options = 0;
  if (const u32 rc = s->engine.opcoes_criar(values, picture.data(), kSurfaceBytes, &options); rc != OV_OK)
    return report(*s, rc);
  s->options = options;
  s->options_open = 0;
  // The open menu gets its options button.
  if (s->shell != 0 && !request_pending(*s) && over_a_menu(*s))
    return live_steps::copy_front_end_picture(*s, kOptionsLabel);
  return 0;
}

u32 live_options_key_flag(u32 virtual_key) {
  using ov_common::VirtualKey;
  if (virtual_key == code(VirtualKey::Left)) return kOptionsDecrease;
  return virtual_key == code(VirtualKey::Right) ? kOptionsIncrease : 0;
}

int live_options_open(const LiveSession* s) { return s != nullptr && s->options != 0 && s->options_open != 0; }

int live_options_show(LiveSession* s) {
  if (s == nullptr) return kRefused;
  if (s->validation != 0 || s->options == 0 || s->shell == 0 || s->engine.opcoes_abrir == nullptr)
    return kContractFailure;
  if (request_pending(*s) || !over_a_menu(*s)) return kRefused;
  if (s->options_open != 0) return 0;
  if (const u32 rc = s->engine.opcoes_abrir(s->options, s->shell); rc != OV_OK) return report(*s, rc);
  s->options_open = 1;
  return draw_options(*s);
}

int live_options_input(LiveSession* s, const OvShellInput* input, u32 flags, OvOpcoesEvento* event) {
  if (s == nullptr || input == nullptr || event == nullptr) return kRefused;
  reset(*event);
  if (s->options == 0 || s->shell == 0 || request_pending(*s) || s->validation != 0) return 0;
  OvOpcoesEntrada in{};
  in.version = 1;
  in.flags = flags & kOptionsFlagMask;
  in.x = input->x;
  in.y = input->y;
  in.left_down = input->left_down;
  in.left_up = input->left_up;
  if (s->options_open != 0) {
    const u32 step = input->clock - s->shell_input.clock;
    in.ticks = step >= kTickLimit ? 1 : step;  // a backward step wraps above the limit
  }
  if (const u32 rc = s->engine.opcoes_entrada(s->options, s->shell, &in, event); rc != OV_OK) {
    reset(*event);
    return report(*s, rc);
  }
  s->options_open = event->open != 0 ? 1 : 0;
  if (event->consumed != 1) return 0;
  // The pointer is where this input put it: the host's next input (a tick,
  // a key) starts from here, not from where the menu under the screen last
  // saw the pointer, which would move the screen's highlight back there.
  s->shell_input.x = input->x;
  s->shell_input.y = input->y;
  return s->options_open != 0 ? draw_options(*s) : live_steps::copy_front_end_picture(*s, kOptionsLabel);
}

int live_options_button(LiveSession* s, i32* rectangle) {
  if (s == nullptr || rectangle == nullptr || s->options == 0 || s->shell == 0 || s->engine.opcoes_botao == nullptr)
    return kRefused;
  if (const u32 rc = s->engine.opcoes_botao(s->options, s->shell, rectangle); rc != OV_OK) return report(*s, rc);
  return 0;
}

}  // namespace ov_bridge
