/*
 * Runs the legacy game's shell screens on the live session: timer ticks, keys, pointer events and
 * page turns take a copy of the session's shell state, change some fields and pass it to
 * send_shell. That either redraws the screen or hands the event it got back to serve, which
 * carries out the request. Window work is posted to the context's main runner and later work to
 * its queue; queued tasks that use the host first check a weak reference to alive_. Raising the
 * context's shell_run retires ticks already scheduled, and start_shell begins a new chain.
 */
#include "Ostvar/live/front_end_host.hpp"

#include <algorithm>

#include "Ostvar/live/front_end_slots.hpp"
#include "bridge/options_screen.hpp"
#include "bridge/saved_games.hpp"
#include "common/input_codes.hpp"

namespace ostvar::live {

namespace {

constexpr double kTickSeconds = 0.05;
constexpr double kCreditsTickSeconds = 0.01;
// Least time between two applied pointer moves, about 16.7 ms; moves that arrive faster are merged
// into the latest one.
constexpr double kMoveSpacing = 1.0 / 60.0;

using ov_common::VirtualKey;
using ov_common::WindowMessage;
using ov_common::as_int;

// The clickable zones of the briefings' objectives pages.
constexpr std::uint32_t kZonePreviousPage = 6, kZoneNextPage = 7;

bool briefing(std::uint32_t mode) {
  return mode == ov_bridge::kScreenBriefing || mode == ov_bridge::kScreenMenuBriefing;
}

// The options screen's keys; 0 for another key.
std::uint32_t options_key(int vkey) { return vkey == as_int(VirtualKey::Left) ? kOptionsLeft : vkey == as_int(VirtualKey::Right) ? kOptionsRight : 0; }

// The shell state holds unsigned coordinates, so a negative pixel is pinned to 0: -3 becomes 0,
// not 4294967293.
std::uint32_t coordinate(int value) { return static_cast<std::uint32_t>(std::max(value, 0)); }

}  // namespace

FrontEndHost::FrontEndHost(LiveContext& context, MoviesAndCredits* movies) : context_(context), movies_(movies) {}

// Drops the host's own reference, so a queued task that runs later fails to lock its weak copy and
// returns without touching the host.
FrontEndHost::~FrontEndHost() { alive_.reset(); }

double FrontEndHost::now() const { return context_.clock != nullptr ? context_.clock->uptime_seconds() : 0; }

std::uint32_t FrontEndHost::original_shell_mode() const { return ov_bridge::live_shell_mode(context_.session); }

// A copy of the session's shell state, or nothing when the session reports a failure. Callers
// change only the fields of their own input, so the others go back with the session's values.
std::optional<OvShellInput> FrontEndHost::shell_state() const {
  OvShellInput input{};
  if (ov_bridge::live_shell_state(context_.session, &input) != 0) return std::nullopt;
  return input;
}

// The session test comes first, so the mode is asked for only when there is a session. A stored
// stop reason closes this gate, which also ends the tick chain after a failure.
bool FrontEndHost::can_send() const {
  return context_.session != nullptr && !context_.movie_active && !context_.host_request && !context_.stopped_reason &&
         original_shell_mode() != 0;
}

// The text starts out empty, so when the session writes no message the general one is returned.
std::string FrontEndHost::session_error() const {
  if (context_.session == nullptr) return "Sessão ausente";
  char text[512] = "";
  ov_bridge::live_save_error(context_.session, text, sizeof text);
  return text[0] != '\0' ? std::string(text) : std::string("Falha da tela original");
}

// Without a main runner the work is dropped, not run in place.
void FrontEndHost::on_main(std::function<void()> work) {
  if (context_.main != nullptr) context_.main->post(std::move(work));
}

void FrontEndHost::on_main_and_wait(std::function<void()> work) {
  if (context_.main != nullptr) context_.main->run_and_wait(std::move(work));
}

// After this a late release finds no press to match: key_event ignores the key and pointer_event
// reports left_up as 0.
void FrontEndHost::end_held_input() {
  held_.clear();
  mouse_down_ = false;
}

// --- Shell mode ---------------------------------------------------------------------------------

void FrontEndHost::start_shell() {
  sync_options();
  if (context_.presenter != nullptr) context_.presenter->stop();
  end_held_input();
  context_.host_request = false;
  // A new run number makes a tick left over from the earlier run return at once, so the old chain
  // does not go on beside the new one.
  const std::uint64_t run = ++context_.shell_run;
  pending_move_.reset();
  zones_.clear();
  LiveContext& context = context_;
  std::weak_ptr<int> alive = alive_;
  on_main([&context, alive] {
    if (alive.lock() && context.release_view_input) context.release_view_input();
  });
  if (context_.queue == nullptr) return;
  context_.queue->post_after(kTickSeconds, [this, alive, run] {
    if (alive.lock()) tick(run);
  });
}

// One step of the shell, which schedules the next itself. Each early return ends the chain: an
// outdated run, a closed can_send or an unreadable state.
void FrontEndHost::tick(std::uint64_t run) {
  if (run != context_.shell_run || !can_send()) return;
  auto input = shell_state();
  if (!input) return;
  input->frame_counter += 1;
  input->clock += 1;
  input->left_down = mouse_down_ ? 1 : 0;
  input->left_up = 0;
  // A waiting move rides along with the tick; the flush scheduled for it then finds nothing to do.
  // Setting last_move_ keeps the spacing for the next move.
  if (pending_move_) {
    input->x = pending_move_->first;
    input->y = pending_move_->second;
    pending_move_.reset();
    ++moves_applied_;
    last_move_ = now();
  }
  send_shell(*input, std::nullopt);
  if (context_.queue == nullptr) return;
  // Chosen after sending, because the input may have changed the screen: on entering the credits
  // the very next tick already comes after 0.01 s. If sending raised shell_run, that tick sees its
  // old number and stops.
  const double delay = original_shell_mode() == ov_bridge::kScreenCredits ? kCreditsTickSeconds : kTickSeconds;
  std::weak_ptr<int> alive = alive_;
  context_.queue->post_after(delay, [this, alive, run] {
    if (alive.lock()) tick(run);
  });
}

// --- Input ----------------------------------------------------------------------------------------

void FrontEndHost::shell_event(const display::LiveInputEvent& event) {
  if (context_.movie_active) {
    // Escape released skips the movie; nothing else reaches a movie.
    if (event.kind == display::LiveInputEvent::Kind::key && event.vkey == as_int(VirtualKey::Escape) && !event.down &&
        movies_ != nullptr) {
      MoviesAndCredits* movies = movies_;
      on_main([movies] { movies->cancel_defeat_movie(); });
    }
    return;
  }
  if (context_.host_request) return;
  // A cancelled press ends without a release for the screen: the next tick simply reports
  // left_down as 0.
  if (event.cancel) {
    pending_move_.reset();
    mouse_down_ = false;
    return;
  }
  switch (event.kind) {
    case display::LiveInputEvent::Kind::page:
      page_objectives(event.next);
      return;
    case display::LiveInputEvent::Kind::key:
      key_event(event.vkey, event.down);
      return;
    case display::LiveInputEvent::Kind::mouse:
      pointer_event(event);
      return;
  }
}

// The clearing is posted, so it runs on the same queue as the ticks and scheduled moves that read
// this state.
void FrontEndHost::input_cancelled() {
  if (context_.queue == nullptr) return;
  std::weak_ptr<int> alive = alive_;
  context_.queue->post([this, alive] {
    if (!alive.lock()) return;
    end_held_input();
    pending_move_.reset();
  });
}

// Keys act on release, and only when their press was recorded in held_. Up and Down on a briefing
// are the exception: they turn the page on the press, and their release is swallowed.
void FrontEndHost::key_event(int vkey, bool down) {
  int paging = 0;  // -1 the previous page, 1 the next
  if (briefing(original_shell_mode())) paging = vkey == as_int(VirtualKey::Up) ? -1 : vkey == as_int(VirtualKey::Down) ? 1 : 0;
  if (down) {
    // A press never reaches the screen as a key; on a briefing it turns the
    // page once, whatever the key repeat.
    const bool first = held_.insert(vkey).second;
    if (first && paging != 0) page_objectives(paging > 0);
    return;
  }
  // The erase stands first so that a paging key is forgotten too; otherwise its next press would
  // not count as a first one.
  if (held_.erase(vkey) == 0 || paging != 0) return;
  std::uint32_t keys = vkey > 0 ? ov_bridge::live_shell_key_flag(static_cast<std::uint32_t>(vkey)) : 0;
  std::uint32_t flags = keys;
  // A key without a shell flag still matters while the options are open, if it is Left or Right.
  // Its flags stay 0, by which send_shell knows to keep it from the shell.
  if (keys == 0 && ov_bridge::live_options_open(context_.session) == 1) {
    keys = options_key(vkey);
    flags = 0;  // for the options screen only
  }
  if (keys == 0) return;
  auto input = shell_state();
  if (!input) return;
  input->flags = flags;
  input->left_up = 0;
  send_shell(*input, keys);
}

// Moves are only noted here and applied later at a limited rate; button messages are sent at once.
void FrontEndHost::pointer_event(const display::LiveInputEvent& event) {
  if (event.msg == as_int(WindowMessage::MouseMove)) {
    ++moves_received_;
    pending_move_ = std::make_pair(coordinate(event.x), coordinate(event.y));
    schedule_move();
    return;
  }
  // The button event brings its own position, so a waiting move is older and would pull the
  // pointer back if applied afterwards.
  pending_move_.reset();
  auto input = shell_state();
  if (!input) return;
  input->x = coordinate(event.x);
  input->y = coordinate(event.y);
  input->left_up = 0;
  input->double_click = 0;
  const bool press = event.msg == as_int(WindowMessage::LeftDown) || event.msg == as_int(WindowMessage::LeftDoubleClick);
  if (press) mouse_down_ = true;
  input->left_down = mouse_down_ ? 1 : 0;
  // left_down was set before mouse_down_ is cleared, so the release of a known press carries both
  // left_down 1 and left_up 1. A release without a known press carries 0 in both.
  if (event.msg == as_int(WindowMessage::LeftUp)) {
    input->left_up = mouse_down_ ? 1 : 0;
    mouse_down_ = false;
  }
  // The last argument is 1 for a new press and 0 while the button is held, which includes the
  // release of a known press.
  if (press || input->left_down != 0)
    input->frame_counter =
        ov_bridge::live_shell_click_clock(original_shell_mode(), input->frame_counter, press ? 1 : 0);
  send_shell(*input, std::nullopt);
}

// At most one flush waits at a time; moves arriving meanwhile just replace pending_move_. With the
// last move at 10.000 s and the time now 10.005 s, the delay is about 0.0117 s; at 10.500 s it is
// 0.
void FrontEndHost::schedule_move() {
  if (move_scheduled_ || context_.queue == nullptr) return;
  move_scheduled_ = true;
  const std::uint64_t run = context_.shell_run;
  const double delay = std::max(0.0, last_move_ + kMoveSpacing - now());
  std::weak_ptr<int> alive = alive_;
  context_.queue->post_after(delay, [this, alive, run] {
    if (!alive.lock()) return;
    // Cleared whatever the run, since a flag left set would keep later moves from being scheduled.
    move_scheduled_ = false;
    if (context_.shell_run == run) {
      flush_move();
    } else {
      pending_move_.reset();
    }
  });
}

// Does nothing when a tick, a button event or a page turn has already taken the move. During a
// drag the button stays reported as down.
void FrontEndHost::flush_move() {
  if (!pending_move_) return;
  const auto move = *pending_move_;
  pending_move_.reset();
  last_move_ = now();
  ++moves_applied_;
  auto input = shell_state();
  if (!input) return;
  input->x = move.first;
  input->y = move.second;
  input->left_up = 0;
  input->double_click = 0;
  if (mouse_down_) {
    input->left_down = 1;
    input->frame_counter = ov_bridge::live_shell_click_clock(original_shell_mode(), input->frame_counter, 0);
  } else {
    input->left_down = 0;
  }
  send_shell(*input, std::nullopt);
}

// Turns a page by clicking for the player: a press in the middle of the page's zone, then the
// button up with the pointer put back. It is refused while the real left button is down, whose
// press it would disturb.
void FrontEndHost::page_objectives(bool next) {
  const std::uint32_t mode = original_shell_mode();
  if (!briefing(mode) || mouse_down_ || !can_send()) return;
  const std::uint32_t index = next ? kZoneNextPage : kZonePreviousPage;
  // A zone is asked for once and kept until a shell event or start_shell clears the cache.
  auto cached = zones_.find(index);
  if (cached == zones_.end()) {
    ov_bridge::i32 zone[4] = {};
    if (ov_bridge::live_shell_zone(context_.session, index, zone) != 0) {
      stop_with_session_error();
      return;
    }
    cached = zones_.emplace(index, std::vector<std::int32_t>(zone, zone + 4)).first;
  }
  const auto& z = cached->second;
  // An empty zone or one with a negative corner gets no click. Otherwise the press goes to the
  // centre: corners 100, 200 and 140, 220 give 120, 210.
  if (!(z[0] < z[2] && z[1] < z[3] && z[0] >= 0 && z[1] >= 0)) return;
  auto press = shell_state();
  if (!press) return;
  const std::uint32_t x = press->x, y = press->y;
  // The waiting move is the player's newest position, so the release goes there if there is one,
  // else to where the pointer was before the press.
  const auto pending = pending_move_;
  pending_move_.reset();
  press->x = static_cast<std::uint32_t>((z[0] + z[2]) / 2);
  press->y = static_cast<std::uint32_t>((z[1] + z[3]) / 2);
  press->left_down = 1;
  press->left_up = 0;
  press->double_click = 0;
  press->frame_counter = ov_bridge::live_shell_click_clock(mode, press->frame_counter, 1);
  send_shell(*press, std::nullopt);
  // If the press changed the screen, the release would land on a different one, so it is not sent.
  if (original_shell_mode() != mode) return;
  auto release = shell_state();
  if (!release) return;
  release->x = pending ? pending->first : x;
  release->y = pending ? pending->second : y;
  release->left_down = release->left_up = release->double_click = 0;
  send_shell(*release, std::nullopt);
}

// --- Sending and serving ----------------------------------------------------------------------------

void FrontEndHost::send_shell(OvShellInput input, std::optional<std::uint32_t> options_keys) {
  if (!can_send()) return;
  // key_event names its keys explicitly; for other callers the flags already in the state stand
  // in.
  const std::uint32_t keys = options_keys.value_or(input.flags);
  // The options come first: input they take does not reach the shell.
  if (send_options(input, keys)) return;
  // A key for the options alone that they did not take ends here, with nothing sent and nothing
  // redrawn.
  if (options_keys && *options_keys != 0 && input.flags == 0) return;
  OvShellEvent event{};
  ++inputs_sent_;
  int status = ov_bridge::live_shell_input(context_.session, &input, &event);
  if (status == 0 && event.kind != 0) {
    // The request may change the screen, so cached zones could belong to the old one. serve looks
    // after the picture itself.
    zones_.clear();
    serve(event);
    return;
  }
  if (status == 0) {
    if (original_shell_mode() == ov_bridge::kScreenCredits) {
      bool changed = false;
      status = credits_frame(changed);
      // An unchanged credits frame is neither shown nor delivered, which matters at a tick of 0.01
      // s.
      if (status == 0 && !changed) return;
    } else {
      status = ov_bridge::live_shell_draw(context_.session, input.clock);
    }
  }
  if (status != 0) context_.stopped_reason = session_error();
  show_shell_picture();
  if (context_.deliver_now) context_.deliver_now();
}

// Cases that break share the ending, where a non-zero status becomes the stop reason before the
// picture is shown. Cases that return leave that to the method they call.
void FrontEndHost::serve(const OvShellEvent& event) {
  ov_bridge::LiveSession* session = context_.session;
  int status = 0;
  switch (static_cast<ShellRequest>(event.kind)) {
    case ShellRequest::show:
    case ShellRequest::show_again:
      // The slot table goes in before the screen is shown; if that fails, the show is skipped and
      // the status reported below.
      status = publish_slots();
      if (status == 0) status = ov_bridge::live_shell_show(session);
      end_held_input();
      break;
    case ShellRequest::menu:
      status = publish_slots();
      if (status == 0) status = ov_bridge::live_shell_request(session);
      end_held_input();
      break;
    case ShellRequest::load_stage:
      status = ov_bridge::live_shell_load(session);
      if (status != 0) break;
      // Only a successful load retires the ticks and leaves the shell; a failure goes to the
      // common ending.
      ++context_.shell_run;
      finish_shell_campaign();
      return;
    case ShellRequest::prepare:
      status = ov_bridge::live_shell_prepare(session);
      end_held_input();
      break;
    case ShellRequest::resume:
      status = ov_bridge::live_shell_request(session);
      if (status != 0) break;
      finish_shell_resume();
      return;
    case ShellRequest::introduction:
    case ShellRequest::defeat_movie:
    case ShellRequest::end_movie:
      serve_movie(event);
      return;
    case ShellRequest::credits:
      serve_credits(status);
      end_held_input();
      if (context_.stopped_reason) {
        show_shell_picture();
        if (context_.deliver_now) context_.deliver_now();
        return;
      }
      break;
    case ShellRequest::network_game:
      unavailable_menu_item("O jogo em rede não faz parte desta versão", "O menu principal será reaberto do início.");
      return;
    case ShellRequest::quit:
      quit();
      return;
    // The list's slot (0-based) is the event's sixth word; its value word
    // names the list.
    case ShellRequest::load_slot:
      begin_slot_load(event.extra);
      return;
    case ShellRequest::save_slot:
      save_slot(event.extra);
      return;
    default:
      stop_with("Pedido da tela original ainda não disponível: " + std::to_string(event.kind));
      return;
  }
  if (status != 0) context_.stopped_reason = session_error();
  show_shell_picture();
  if (context_.deliver_now) context_.deliver_now();
}

// Built afresh on each call, so slot names changed since the last menu are picked up.
int FrontEndHost::publish_slots() {
  const SlotTable table = front_end_slot_table(context_.save_folder);
  return ov_bridge::live_shell_slots(context_.session, table.data(), static_cast<ov_bridge::u32>(table.size()));
}

void FrontEndHost::stop_with_session_error() { stop_with(session_error()); }

// The stored reason closes can_send, so ticks and input stop. show_shell_picture may replace it
// with a failure of its own.
void FrontEndHost::stop_with(const std::string& reason) {
  context_.stopped_reason = reason;
  show_shell_picture();
  if (context_.deliver_now) context_.deliver_now();
}

// --- Movies, credits, quitting and refusals ---------------------------------------------------------

namespace {

// The file name a legacy movie path ends in (after its last '\' or '/').
std::string movie_name(const OvShellEvent& event) {
  // The length is capped at the payload's size and the path is cut at its first NUL. A path ending
  // in a slash gives an empty name, which serve_movie refuses.
  const std::size_t length = std::min<std::size_t>(event.length, sizeof event.payload);
  std::string path(reinterpret_cast<const char*>(event.payload), length);
  path = path.substr(0, path.find('\0'));
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void FrontEndHost::serve_movie(const OvShellEvent& event) {
  const std::string name = movie_name(event);
  if (movies_ == nullptr || name.empty() || name == "." || name == "..") {
    // The movie cannot play here: it ends unplayed and the main menu comes
    // back.
    const int status = ov_bridge::live_shell_movie_finish(context_.session, 0);
    if (status != 0) context_.stopped_reason = session_error();
    show_shell_picture();
    if (context_.deliver_now) context_.deliver_now();
    return;
  }
  // Raised before the movie begins, so the shell's scheduled ticks do not run on behind it.
  ++context_.shell_run;
  movies_->begin_movie(event);
}

// Without a player status is left as it was and the failure travels in stopped_reason alone.
void FrontEndHost::serve_credits(int& status) {
  if (movies_ == nullptr) {
    context_.stopped_reason = "Créditos indisponíveis: begin_credits não foi construída nesta janela";
    return;
  }
  status = movies_->begin_credits();
}

int FrontEndHost::credits_frame(bool& changed) {
  if (movies_ == nullptr) {
    context_.stopped_reason = "Créditos indisponíveis: credits_frame não foi construída nesta janela";
    // Reporting a change takes send_shell past its early return for unchanged frames, so the stop
    // reason gets delivered.
    changed = true;
    return 0;
  }
  return movies_->credits_frame(changed);
}

void FrontEndHost::quit() {
  ++context_.shell_run;
  // Saved games still being written are finished first.
  if (saves_ != nullptr) saves_->wait_for_saves();
  LiveContext& context = context_;
  std::weak_ptr<int> alive = alive_;
  on_main([&context, alive] {
    if (alive.lock() && context.quit_application) context.quit_application();
  });
}

void FrontEndHost::unavailable_menu_item(const std::string& title, const std::string& detail) {
  // Closes can_send and makes shell_event drop input while the sheet is up; start_shell clears it
  // again.
  context_.host_request = true;
  ++context_.shell_run;
  end_held_input();
  if (context_.deliver_now) context_.deliver_now();
  sheet_then_menu(title, detail, true);
}

// Goes to the main runner for the sheet, then back to the queue to reopen the menu. The reopening
// is the sheet's callback, or follows at once when there is no sheet.
void FrontEndHost::sheet_then_menu(const std::string& title, const std::string& detail, bool release_input) {
  LiveContext& context = context_;
  std::weak_ptr<int> alive = alive_;
  on_main([&context, alive, title, detail, release_input] {
    if (!alive.lock()) return;
    if (release_input && context.release_view_input) context.release_view_input();
    auto reopen = [&context, alive] {
      if (context.queue == nullptr) return;
      context.queue->post([&context, alive] {
        if (alive.lock() && context.reopen_menu) context.reopen_menu();
      });
    };
    if (context.show_sheet) {
      context.show_sheet(title, detail, reopen);
    } else {
      reopen();
    }
  });
}

// --- The picture ------------------------------------------------------------------------------------

void FrontEndHost::show_shell_picture() {
  const std::uint8_t* pixels = ov_bridge::live_pixels(context_.session);
  const std::uint8_t* palette = ov_bridge::live_palette(context_.session);
  display::Presenter* presenter = context_.presenter;
  if (pixels == nullptr || palette == nullptr) {
    if (presenter != nullptr) presenter->stop();
    return;
  }
  if (context_.movie_active || context_.validation || presenter == nullptr) {
    if (presenter != nullptr) presenter->stop();
    std::optional<std::string> failure;
    LiveContext& context = context_;
    // Waiting is required: the work writes to a local variable of this call and reads the
    // session's pixels through plain pointers.
    on_main_and_wait([&context, &failure, pixels, palette] {
      if (context.present_directly) failure = context.present_directly(pixels, palette);
    });
    if (failure) context_.stopped_reason = *failure;
    return;
  }
  ++picture_;
  presenter->publish(display::SurfaceView(pixels, display::kSurfaceBytes),
                     display::PaletteView(palette, display::kPaletteBytes), picture_);
  // The picture is published before the start, so the presenter has one to show. The game view is
  // brought up only on this start, not for each picture.
  if (!presenter->presenting()) {
    presenter->start(now());
    LiveContext& context = context_;
    std::weak_ptr<int> alive = alive_;
    on_main([&context, alive] {
      if (alive.lock() && context.show_game_view) context.show_game_view();
    });
  }
  if (auto failure = presenter->current_failure()) {
    context_.stopped_reason = *failure;
    presenter->stop();
  }
}

// movesReceived runs ahead of movesApplied by the moves that were merged, dropped or are still
// waiting.
nlohmann::json FrontEndHost::snapshot() const {
  return {{"shellMode", original_shell_mode()},   {"movesReceived", moves_received_},
          {"movesApplied", moves_applied_},       {"shellPicture", picture_},
          {"hostRequest", context_.host_request}, {"saveNotice", context_.save_notice}};
}

}  // namespace ostvar::live
