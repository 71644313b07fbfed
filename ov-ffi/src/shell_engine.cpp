#include "shell_engine.hpp"

#include <algorithm>
#include <utility>

#include "mission/campaign_flow.hpp"
#include "util/error.hpp"

namespace ostvar_engine::front_end {
namespace {

// A front-end routine the engine does not have yet.
render::Error missing(std::string_view routine) {
  return render::Error::stop(kScreenChangeSite, std::string(routine) + " is not built yet");
}

// An options-screen routine the engine does not have yet: the engine's own
// screen, with no legacy routine behind it. `text` is a string literal (the
// engine error keeps a view of it).
render::Error missing_options(std::string_view text) {
  return render::Error(ov_core::EngineError::unported_callee(text, 0));
}

render::Status from(const ov_core::Status& status) {
  if (status) return {};
  return ov_core::Unexpected<render::Error>(render::Error(status.error()));
}

constexpr u16 kMenuSprites = 40;
constexpr u16 kInventeSprites = 72;

bool starts_with_count(ByteView bytes, u16 count) {
  return bytes.size() >= 2 && static_cast<u16>(bytes[0] | (bytes[1] << 8)) == count;
}

}  // namespace

bool operator==(const Request& a, const Request& b) noexcept {
  if (a.tag != b.tag) return false;
  switch (a.tag) {
    case tag::kScreen:
    case tag::kCampaign:
    case tag::kList:
      return a.first == b.first;
    case tag::kLoadSaved:
      return a.first == b.first && a.second == b.second && a.text == b.text;
    case tag::kSaveInto:
      return a.first == b.first && a.text == b.text;
    case tag::kIntroductionMovie:
    case tag::kDefeatMovie:
    case tag::kFinalMovie:
      return a.text == b.text;
    default:
      return true;
  }
}

render::Result<Banks> Banks::load(ByteView menu, ByteView invente, const ov_core::render_assets::Assets& assets) {
  if (!starts_with_count(menu, kMenuSprites) || !starts_with_count(invente, kInventeSprites)) {
    return render::invalid("MENU/INVENTE bank order");
  }
  OV_ASSIGN(auto menu_bank, ov_core::menu_sprites::Bank::load(menu, assets));
  OV_ASSIGN(auto invente_bank, ov_core::menu_sprites::Bank::load(invente, assets));
  return Banks{std::move(menu_bank), std::move(invente_bank)};
}

// --- Host files -------------------------------------------------------------------------

bool HostFiles::add(Bytes path, Bytes contents) { return files_.emplace(std::move(path), std::move(contents)).second; }

bool HostFiles::contains(ByteView path) const { return files_.count(Bytes(path.begin(), path.end())) != 0; }

ov_core::Result<bool> HostFiles::open(ByteView path, ByteView mode) {
  if (mode.size() != 2 || mode[0] != 'r' || mode[1] != 'b') {
    return ov_core::fail(ov_core::EngineError::unported_callee("shell host file mode", kFileSite));
  }
  open_.reset();
  const auto found = files_.find(Bytes(path.begin(), path.end()));
  if (found == files_.end()) return false;
  open_ = Open{found->second, 0};
  return true;
}

ov_core::Result<Bytes> HostFiles::read(u32 count) {
  if (!open_) return ov_core::fail(ov_core::EngineError::unported_callee("shell host read without open", kFileSite));
  const std::size_t start = open_->position;
  const std::size_t end = start + std::min<std::size_t>(count, open_->contents.size() - start);
  open_->position = end;
  return Bytes(open_->contents.begin() + static_cast<std::ptrdiff_t>(start),
               open_->contents.begin() + static_cast<std::ptrdiff_t>(end));
}

ov_core::Status HostFiles::close() {
  if (!open_) return ov_core::fail(ov_core::EngineError::unported_callee("shell host close without open", kFileSite));
  open_.reset();
  return {};
}

// --- The screens ------------------------------------------------------------------------

render::Result<Request> input(MemoriaJogo&, const Keys&) {
  return ov_core::Unexpected<render::Error>(missing("shell::input"));
}

render::Status draw(MemoriaJogo&, render::Renderer&, const Banks&) {
  return ov_core::Unexpected<render::Error>(missing("shell::draw"));
}

render::Status paint_prepared(const MemoriaJogo&, render::Renderer&, const Banks&, ByteView) {
  return ov_core::Unexpected<render::Error>(missing("shell::paint_prepared"));
}

render::Status enter_prepared(MemoriaJogo&, render::Renderer&, const Banks&, u8, ByteView, HostFiles&) {
  return ov_core::Unexpected<render::Error>(missing("shell::enter_prepared"));
}

render::Result<CreditsStep> credits_frame(MemoriaJogo&, u32) {
  return ov_core::Unexpected<render::Error>(missing("campaign_flow::credits_frame"));
}

render::Status menu_init(MemoriaJogo& image, u8 player, u8 target, HostFiles&) {
  // The screens MenuInit enters today read no host file; those that would
  // (briefings, save lists, credits) end in its own refusal.
  const auto entered = ov_core::campaign_flow::menu_init(image, player, target, ov_core::campaign_flow::NoFiles{});
  if (!entered) return ov_core::Unexpected<render::Error>(render::Error(entered.error()));
  return {};
}

render::Status reset_campaign(MemoriaJogo&, u8, u8, HostFiles&) {
  return ov_core::Unexpected<render::Error>(missing("campaign_flow::reset_campaign"));
}

render::Status next_stage(MemoriaJogo&, ByteView, bool, HostFiles&) {
  return ov_core::Unexpected<render::Error>(missing("campaign_flow::next"));
}

render::Status introduction(MemoriaJogo&, u8, bool) {
  return ov_core::Unexpected<render::Error>(missing("campaign_flow::introduction"));
}

render::Status main_menu(MemoriaJogo& image) { return from(ov_core::campaign_flow::main_menu(image)); }

render::Status resume_game(MemoriaJogo& image, ov_core::frame::FrameInput& input) {
  const auto events = ov_core::campaign_flow::resume_game(image, input);
  if (!events) return ov_core::Unexpected<render::Error>(render::Error(events.error()));
  return {};
}

render::Status save_slot_resume(MemoriaJogo& image, ov_core::frame::FrameInput& input) {
  const auto events = ov_core::campaign_flow::save_slot_resume(image, input);
  if (!events) return ov_core::Unexpected<render::Error>(render::Error(events.error()));
  return {};
}

// --- The options screen ----------------------------------------------------------------------

namespace {

bool in_range(const OptionsValues& v) { return v.available <= 63 && v.speed <= 3 && v.difficulty <= 2; }

}  // namespace

render::Result<Options> Options::create(const OptionsValues& values, u8 language, ByteView background) {
  if (!in_range(values)) return render::invalid("options values outside their ranges");
  if (background.size() != kBackgroundBytes) return render::invalid("options background must have 480000 indices");
  Options out;
  out.values_ = values;
  out.language_ = language;
  out.background_ = std::make_shared<const Bytes>(background.begin(), background.end());
  return out;
}

render::Status Options::set_values(const OptionsValues& values) {
  if (!in_range(values)) return render::invalid("options values outside their ranges");
  values_ = values;
  return {};
}

render::Status Options::open(const SessionView&) {
  return ov_core::Unexpected<render::Error>(missing_options("options_screen::Options::open is not built yet"));
}

render::Result<OptionsOutcome> Options::input(const SessionView&, const OptionsInput&) {
  return ov_core::Unexpected<render::Error>(missing_options("options_screen::Options::input is not built yet"));
}

render::Result<ov_core::render_assets::Palette> Options::draw(const SessionView&, Bytes&) const {
  if (!open_) return render::invalid("options screen is closed");
  return ov_core::Unexpected<render::Error>(missing_options("options_screen::Options::draw is not built yet"));
}

render::Result<bool> Options::overlay(const SessionView&, Bytes&) const {
  return ov_core::Unexpected<render::Error>(missing_options("options_screen::Options::overlay is not built yet"));
}

render::Result<ButtonRect> Options::button_rect(const SessionView&) const {
  return ov_core::Unexpected<render::Error>(missing_options("options_screen::Options::button_rect is not built yet"));
}

}  // namespace ostvar_engine::front_end
