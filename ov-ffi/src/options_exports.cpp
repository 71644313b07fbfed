// The options screen family: the engine's own options screen, drawn in the
// legacy menu style over the main or pause menu of a front-end session, kept
// in a table of its own behind its own lock. An export that needs the
// session takes the session table's lock while it holds this one, never the
// other way round. Operations that change a screen work on a copy that
// replaces the stored screen only on success; drawing changes nothing.
#include <cstring>
#include <map>
#include <mutex>

#include "ostvar_engine.h"
#include "shell_session.hpp"

namespace ostvar_engine::options {
namespace {

using front_end::Options;
using front_end::OptionsOutcome;
using front_end::OptionsValues;
using front_end::SessionView;

// Item 0 is a real row of the screen, so the absence of an item needs a value outside the row
// numbers.
constexpr u32 kNoItem = 0xFFFFFFFF;

using Screens = shell::LockedTable<std::map<u64, Options>>;

// Held by a pointer that is not deleted, so no destructor runs at exit while another thread might
// still be inside an export.
Screens& screens() {
  // Made once, whichever thread comes first; lives until the process ends.
  static Screens* const s = new Screens();
  return *s;
}

// Runs a body on the screen of a handle under the table's lock.
template <class Body>
auto with_screen(u64 handle, Body&& body) -> decltype(body(std::declval<Options&>())) {
  // The body gets the stored screen itself, not a copy. The reference holds only while the lock
  // does, so a body must not keep it.
  return screens().with([&](std::map<u64, Options>& table) -> decltype(body(std::declval<Options&>())) {
    const auto found = table.find(handle);
    if (found == table.end()) return refuse(AbiError::Kind::InvalidHandle);
    return body(found->second);
  });
}

// Lends a front-end session to an options body (the session table's lock
// taken inside the options lock); no generation is compared or raised.
template <class Body>
Outcome with_view(u64 shell_handle, Body&& body) {
  // The view borrows the session's memory, banks and renderer and is a local of this lambda, so it
  // must not outlive the body. Calls sit inside with_screen, which gives the lock order options
  // first, session second. The pending flag is read once, as the view is made.
  return shell::with_session(shell_handle, [&](shell::Session& s) -> Outcome {
    SessionView view{s.memory, s.renderer.assets().palette(), s.banks, !s.request.empty(), s.renderer};
    return body(view);
  });
}

// A values record: every field within its range.
AbiResult<std::pair<OptionsValues, u8>> values_in(const OvOpcoesValores* record) {
  OV_TRY(shell::aligned(record, 4));
  OvOpcoesValores v;
  // The checks and the values returned both use this copy, so a host that changes its record
  // during the call cannot slip a value past the ranges.
  std::memcpy(&v, record, sizeof v);
  // These ranges also make the casts to one byte below lossless. An availability of 63 has all six
  // low bits set; 64 is refused.
  if (v.version != OV_OPCOES_VERSAO || v.atalhos > 1 || v.caminhos > 1 || v.dificuldade > 2 || v.velocidade > 3 ||
      v.disponivel > 63 || v.idioma > 1 || v.reserved != 0) {
    return invalid_argument();
  }
  // The language travels beside the values because they have different uses: creating a screen
  // takes both, while ov_opcoes_definir checks the language but hands on just the values.
  return std::pair{
      OptionsValues{static_cast<u8>(v.atalhos), static_cast<u8>(v.caminhos), static_cast<u8>(v.dificuldade),
                    static_cast<u8>(v.velocidade), static_cast<u8>(v.disponivel)},
      static_cast<u8>(v.idioma)};
}

// The version and the zero at the end are what values_in demands, so a record read from a screen
// has the form needed to set one.
OvOpcoesValores values_out(const Options& screen) {
  const OptionsValues& v = screen.values();
  return OvOpcoesValores{OV_OPCOES_VERSAO, v.hotkeys,   v.paths,           v.difficulty,
                         v.speed,          v.available, screen.language(), 0};
}

// The screen's event as the result's kind and item.
std::pair<u32, u32> kind_and_item(OptionsOutcome::Event event) {
  using E = OptionsOutcome::Event;
  // Kind 2 stands for a changed value and the item says which row. Row 1, the key setup, has kind
  // 3 because it changes no value here: a speed change gives {2, 4}, the key setup {3, 1}. The
  // host reads these numbers, so they must stay as they are. With no default label, a compiler can
  // warn about an event left out.
  switch (event) {
    case E::HotkeysToggled:
      return {2, 0};
    case E::PathsToggled:
      return {2, 2};
    case E::DifficultyChanged:
      return {2, 3};
    case E::SpeedChanged:
      return {2, 4};
    case E::Opened:
      return {1, kNoItem};
    case E::KeySetup:
      return {3, 1};
    case E::Closed:
      return {4, kNoItem};
    case E::Nothing:
      break;
  }
  return {0, kNoItem};
}

}  // namespace
}  // namespace ostvar_engine::options

using namespace ostvar_engine;           // NOLINT(google-build-using-namespace): the exports are global C functions
using namespace ostvar_engine::options;  // NOLINT(google-build-using-namespace)

extern "C" {

uint32_t ov_opcoes_versao(void) { return OV_OPCOES_VERSAO; }

uint32_t ov_opcoes_criar(const OvOpcoesValores* values, const uint8_t* background, uint64_t background_length,
                         uint64_t* screen) {
  return status([&]() -> Outcome {
    OV_ASSIGN(const auto checked, values_in(values));
    OV_TRY(shell::aligned(screen, 8));
    if (background == nullptr) return invalid_argument();
    // The length must match exactly, not just suffice. It is compared in its full 64 bits, and the
    // view below is then built from the constant.
    if (background_length != Options::kBackgroundBytes) return invalid_argument();
    auto made =
        Options::create(checked.first, checked.second, ov_core::ByteView(background, Options::kBackgroundBytes));
    if (!made) return refuse(AbiError::render(made.error()));
    // Screens draw their numbers from the same counter as worlds and renderers, so one number does
    // not name two objects. The registry lock is released again before the screen table's lock is
    // taken, which keeps the two from nesting. A poisoned registry or an exhausted counter ends
    // the creation here.
    OV_ASSIGN(const u64 handle, with_registry([](Registry& r) { return r.take_handle(); }));
    return screens().with([&](std::map<u64, Options>& table) -> Outcome {
      // The handle is new, so emplace cannot meet an existing entry, which it would keep in place
      // of the new screen.
      table.emplace(handle, std::move(*made));
      *screen = handle;
      return {};
    });
  });
}

uint32_t ov_opcoes_definir(uint64_t screen, const OvOpcoesValores* values) {
  return status([&]() -> Outcome {
    OV_ASSIGN(const auto checked, values_in(values));
    return with_screen(screen, [&](Options& stored) -> Outcome {
      // If the values are refused, the changed copy is dropped and the stored screen stays as it
      // was.
      Options copy = stored;
      OV_TRY(shell::from(copy.set_values(checked.first)));
      stored = std::move(copy);
      return {};
    });
  });
}

uint32_t ov_opcoes_valores(uint64_t screen, OvOpcoesValores* values) {
  return status([&]() -> Outcome {
    OV_TRY(shell::aligned(values, 4));
    return with_screen(screen, [&](Options& stored) -> Outcome {
      const OvOpcoesValores out = values_out(stored);
      std::memcpy(values, &out, sizeof out);
      return {};
    });
  });
}

uint32_t ov_opcoes_aberta(uint64_t screen, uint32_t* open) {
  return status([&]() -> Outcome {
    OV_TRY(shell::aligned(open, 4));
    return with_screen(screen, [&](Options& stored) -> Outcome {
      *open = stored.is_open() ? 1 : 0;
      return {};
    });
  });
}

uint32_t ov_opcoes_abrir(uint64_t screen, uint64_t session) {
  return status([&]() -> Outcome {
    return with_screen(screen, [&](Options& stored) -> Outcome {
      return with_view(session, [&](const SessionView& view) -> Outcome {
        // A session with a request waiting is refused as InvalidArgument, so the screen does not
        // open on top of it.
        if (view.request_pending) return invalid_argument();
        Options copy = stored;
        OV_TRY(shell::from(copy.open(view)));
        stored = std::move(copy);
        return {};
      });
    });
  });
}

// Feeds one input to the screen and reports what came of it. The input is copied before the result
// is written, so the two records may share memory. On a failure neither the stored screen nor the
// result changes.
uint32_t ov_opcoes_entrada(uint64_t screen, uint64_t session, const OvOpcoesEntrada* input, OvOpcoesEvento* result) {
  return status([&]() -> Outcome {
    OV_TRY(shell::aligned(input, 4));
    OV_TRY(shell::aligned(result, 4));
    OvOpcoesEntrada in;
    std::memcpy(&in, input, sizeof in);
    // Six flag bits are allowed, so 64 and above are refused. The two button fields may hold up to
    // 255, but below they count as pressed for any value other than 0.
    if (in.version != OV_OPCOES_VERSAO || in.flags > 63 || in.x > 0xFFFF || in.y > 0xFFFF || in.left_down > 0xFF ||
        in.left_up > 0xFF || in.reserved != 0) {
      return invalid_argument();
    }
    return with_screen(screen, [&](Options& stored) -> Outcome {
      return with_view(session, [&](const SessionView& view) -> Outcome {
        // Starts from zeros, so the fields that a branch does not set, such as consumed in the
        // early return, reach the host as 0.
        OvOpcoesEvento out{};
        out.kind = 0;
        out.item = kNoItem;
        // A closed screen leaves the input to the session while a request waits: the call succeeds
        // with kind 0, nothing consumed and the current values. A screen already open still gets
        // its input.
        if (view.request_pending && !stored.is_open()) {
          out.open = 0;
          out.values = values_out(stored);
          std::memcpy(result, &out, sizeof out);
          return {};
        }
        Options copy = stored;
        // Filled by position, so the order must follow the members of OptionsInput; swapping two
        // of the neighbouring booleans would still compile. Flags of 5, which is 1 + 4, set the
        // first and third of the six.
        const front_end::OptionsInput handed{in.x,
                                             in.y,
                                             in.ticks,
                                             (in.flags & 1u) != 0,
                                             (in.flags & 2u) != 0,
                                             (in.flags & 4u) != 0,
                                             (in.flags & 8u) != 0,
                                             (in.flags & 16u) != 0,
                                             (in.flags & 32u) != 0,
                                             in.left_down != 0,
                                             in.left_up != 0};
        const auto outcome = copy.input(view, handed);
        if (!outcome) return refuse(AbiError::render(outcome.error()));
        // Stored before the result is filled in, so that the open flag and values below describe
        // the screen after this input.
        stored = std::move(copy);
        const auto [kind, item] = kind_and_item(outcome->event);
        out.kind = kind;
        out.consumed = outcome->consumed ? 1 : 0;
        out.item = item;
        out.open = stored.is_open() ? 1 : 0;
        out.values = values_out(stored);
        std::memcpy(result, &out, sizeof out);
        return {};
      });
    });
  });
}

uint32_t ov_opcoes_desenhar(uint64_t screen, uint64_t session, uint8_t* surface, uint32_t surface_length,
                            uint8_t* palette, uint32_t palette_length) {
  return status([&]() -> Outcome {
    if (surface == nullptr || palette == nullptr) return invalid_argument();
    // Larger buffers are accepted, and the bytes past the picture and the palette are left
    // untouched.
    if (surface_length < shell::kSurfaceBytes || palette_length < shell::kPaletteBytes) {
      return refuse(AbiError::Kind::BufferTooSmall);
    }
    OV_ASSIGN(const shell::Range pixels, shell::span(surface, shell::kSurfaceBytes));
    OV_ASSIGN(const shell::Range colours, shell::span(palette, shell::kPaletteBytes));
    // Overlapping buffers are refused, because the palette copied second would overwrite part of
    // the picture.
    OV_TRY(shell::disjoint({pixels, colours}));
    return with_screen(screen, [&](Options& stored) -> Outcome {
      return with_view(session, [&](const SessionView& view) -> Outcome {
        // Drawn into memory of its own, so a failure halfway leaves the host's surface and palette
        // as they were.
        ov_core::Bytes scratch(shell::kSurfaceBytes, 0);
        const auto drawn = stored.draw(view, scratch);
        if (!drawn) return refuse(AbiError::render(drawn.error()));
        std::memcpy(surface, scratch.data(), shell::kSurfaceBytes);
        std::memcpy(palette, drawn->data(), shell::kPaletteBytes);
        return {};
      });
    });
  });
}

uint32_t ov_opcoes_sobrepor(uint64_t screen, uint64_t session, uint8_t* surface, uint32_t surface_length) {
  return status([&]() -> Outcome {
    if (surface == nullptr) return invalid_argument();
    if (surface_length < shell::kSurfaceBytes) return refuse(AbiError::Kind::BufferTooSmall);
    return with_screen(screen, [&](Options& stored) -> Outcome {
      return with_view(session, [&](const SessionView& view) -> Outcome {
        // The surface is input as well as output here: it must already hold a full picture, which
        // the overlay is drawn onto. The work happens on a copy, written back on success. The
        // palette is not part of this call.
        ov_core::Bytes picture(surface, surface + shell::kSurfaceBytes);
        const auto drawn = stored.overlay(view, picture);
        if (!drawn) return refuse(AbiError::render(drawn.error()));
        std::memcpy(surface, picture.data(), shell::kSurfaceBytes);
        return {};
      });
    });
  });
}

uint32_t ov_opcoes_botao(uint64_t screen, uint64_t session, int32_t* rectangle) {
  return status([&]() -> Outcome {
    OV_TRY(shell::aligned(rectangle, 4));
    return with_screen(screen, [&](Options& stored) -> Outcome {
      return with_view(session, [&](const SessionView& view) -> Outcome {
        const auto rect = stored.button_rect(view);
        if (!rect) return refuse(AbiError::render(rect.error()));
        // The host's array needs room for four 32-bit numbers, in the order left, top, right,
        // bottom.
        const std::int32_t out[4] = {rect->left, rect->top, rect->right, rect->bottom};
        std::memcpy(rectangle, out, sizeof out);
        return {};
      });
    });
  });
}

// Closes the stored screen directly, without the copy the other changes use, since close reports
// no failure to undo. The handle stays valid and the screen can be opened again.
uint32_t ov_opcoes_fechar(uint64_t screen) {
  return status([&]() -> Outcome {
    return with_screen(screen, [&](Options& stored) -> Outcome {
      stored.close();
      return {};
    });
  });
}

uint32_t ov_opcoes_liberar(uint64_t screen) {
  return status([&]() -> Outcome {
    // Goes to the table itself because erasing needs the handle, not the screen. Releasing the
    // same handle twice gives InvalidHandle the second time.
    return screens().with([&](std::map<u64, Options>& table) -> Outcome {
      if (table.erase(screen) == 0) return refuse(AbiError::Kind::InvalidHandle);
      return {};
    });
  });
}

}  // extern "C"
