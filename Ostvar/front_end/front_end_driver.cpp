/*
 * Drives the game's front-end screens on the live queue. start() opens a generation of delayed
 * work and a tick chain; ticks, pointer moves, clicks, keys and page turns then pass through
 * send_input(), which offers them to the options screen before the session. An answer with a
 * non-zero kind goes to serve(), which carries out the request; otherwise the screen is redrawn
 * and the picture and status are delivered. Leaving for a stage, a movie or the application's own
 * dialogs advances run_, so ticks already queued do nothing, and start() has to be called again to
 * revive the chain.
 */
#include "Ostvar/front_end/front_end_driver.hpp"

#include <algorithm>

#include "Ostvar/saves/front_end_slots.hpp"
#include "bridge/options_screen.hpp"
#include "bridge/saved_games.hpp"
#include "common/front_end_screens.hpp"
#include "common/input_codes.hpp"

namespace ostvar::front_end {

namespace {

// Delay from the end of one tick's work to the next, so at most 20 ticks a second; the credits run
// at up to 100.
constexpr double kTickSeconds = 0.05;
constexpr double kCreditsTickSeconds = 0.01;
constexpr double kMoveSpacing = 1.0 / 60.0;

using ov_common::as_int;
using ov_common::FrontEndScreen;
using ov_common::VirtualKey;
using ov_common::WindowMessage;

// The clickable zones of the briefings' objectives pages.
constexpr std::uint32_t kZonePreviousPage = 6, kZoneNextPage = 7;

// The options screen's keys; 0 for another key.
std::uint32_t options_key(int vkey) {
  return vkey == as_int(VirtualKey::Left) ? kOptionsLeft : vkey == as_int(VirtualKey::Right) ? kOptionsRight : 0;
}

// Input words are unsigned: a pointer left of or above the view, say x = -3, becomes 0 instead of
// wrapping to 4294967293.
std::uint32_t coordinate(int value) { return static_cast<std::uint32_t>(std::max(value, 0)); }

}  // namespace

FrontEndDriver::FrontEndDriver(session::Session& session, session::Host& host, session::GameLoop& loop)
    : session_(session), host_(host), loop_(loop) {}

// Queued closures hold a weak_ptr to this token, and their lock() fails once it is reset. A new
// closure that uses the driver must check it in the same way.
FrontEndDriver::~FrontEndDriver() { alive_.reset(); }

double FrontEndDriver::now() const { return session_.now(); }

session::FrontEndScreen FrontEndDriver::screen() const { return session_.front_end_screen(); }

std::optional<OvShellInput> FrontEndDriver::screen_input() const { return session_.front_end_input(); }

// Gate for whatever reaches the screen. A stop reason closes it as firmly as a missing session, a
// playing movie or a pending host request.
bool FrontEndDriver::can_send() const {
  return session_.open() && !movie_playing() && !host_request_ && !session_.stop_reason() &&
         screen() != FrontEndScreen::None;
}

bool FrontEndDriver::movie_playing() const { return movies_ != nullptr && movies_->active(); }

std::string FrontEndDriver::session_error() const {
  if (!session_.open()) return "Sessão ausente";
  // The fixed text keeps a stop reason from being empty when the session failed without explaining
  // itself.
  const std::string text = session_.error_text();
  return !text.empty() ? text : std::string("Falha da tela original");
}

void FrontEndDriver::on_main(std::function<void()> work) { host_.post(std::move(work)); }

void FrontEndDriver::on_main_and_wait(std::function<void()> work) { host_.run_and_wait(std::move(work)); }

// Forgets what is held without sending releases. A key or button still down across a screen change
// then has no recorded press, so letting it go does nothing on the new screen.
void FrontEndDriver::end_held_input() {
  held_.clear();
  mouse_down_ = false;
}

// --- Front-end mode ------------------------------------------------------------------------------

void FrontEndDriver::start() {
  sync_options();
  if (host_.presenter() != nullptr) host_.presenter()->stop();
  end_held_input();
  host_request_ = false;
  // Advancing the generation retires an older tick chain still queued, so that repeated calls do
  // not leave two chains ticking side by side.
  const std::uint64_t run = run_.next();
  pending_move_.reset();
  zones_.clear();
  std::weak_ptr<int> alive = alive_;
  // Releasing the view's input belongs to the main thread, whereas the state above is changed on
  // the live queue.
  on_main([&host = host_, alive] {
    if (alive.lock()) host.release_input(true);
  });
  session_.queue().post_after(kTickSeconds, [this, alive, run] {
    if (alive.lock()) tick(run);
  });
}

// One link of the tick chain. When the generation has changed, or can_send() fails, it returns
// without queuing a successor: the chain ends rather than pauses.
void FrontEndDriver::tick(std::uint64_t run) {
  if (run != run_.current() || !can_send()) return;
  auto input = screen_input();
  if (!input) return;
  // Among the inputs built here, ticks alone advance the clock, which send_input() also uses to
  // draw; keys and pointer input pass it on as the session gave it.
  input->frame_counter += 1;
  input->clock += 1;
  input->left_down = mouse_down_ ? 1 : 0;
  input->left_up = 0;
  // A waiting move rides on the tick and counts as applied, so the flush scheduled for it later
  // finds nothing to send.
  if (pending_move_) {
    input->x = pending_move_->first;
    input->y = pending_move_->second;
    pending_move_.reset();
    ++moves_applied_;
    last_move_ = now();
  }
  send_input(*input, std::nullopt);
  // The screen is read after sending, because the input may just have opened or closed the
  // credits.
  const double delay = screen() == FrontEndScreen::Credits ? kCreditsTickSeconds : kTickSeconds;
  std::weak_ptr<int> alive = alive_;
  // Queued under the old generation even if the input ended it; the next tick then sees the
  // mismatch and stops.
  session_.queue().post_after(delay, [this, alive, run] {
    if (alive.lock()) tick(run);
  });
}

// --- Input ----------------------------------------------------------------------------------------

void FrontEndDriver::input_event(const input::LiveInputEvent& event) {
  if (movie_playing()) {
    // Escape released skips the movie; nothing else reaches a movie.
    if (event.kind == input::LiveInputEvent::Kind::key && event.vkey == as_int(VirtualKey::Escape) && !event.down &&
        movies_ != nullptr) {
      session::MoviesAndCredits* movies = movies_;
      on_main([movies] { movies->skip_movie(); });
    }
    return;
  }
  if (host_request_) return;
  // Drops the button and the waiting move but keeps the held keys, unlike input_cancelled(), which
  // forgets them as well.
  if (event.cancel) {
    pending_move_.reset();
    mouse_down_ = false;
    return;
  }
  switch (event.kind) {
    case input::LiveInputEvent::Kind::page:
      page_objectives(event.next);
      return;
    case input::LiveInputEvent::Kind::key:
      key_event(event.vkey, event.down);
      return;
    case input::LiveInputEvent::Kind::mouse:
      pointer_event(event);
      return;
  }
}

void FrontEndDriver::input_cancelled() {
  // Held input belongs to the live queue, so the clearing is posted there instead of being done on
  // the caller's thread.
  std::weak_ptr<int> alive = alive_;
  session_.queue().post([this, alive] {
    if (!alive.lock()) return;
    end_held_input();
    pending_move_.reset();
  });
}

void FrontEndDriver::key_event(int vkey, bool down) {
  int paging = 0;  // -1 the previous page, 1 the next
  if (ov_common::is_briefing(screen()))
    paging = vkey == as_int(VirtualKey::Up) ? -1 : vkey == as_int(VirtualKey::Down) ? 1 : 0;
  if (down) {
    // A press never reaches the screen as a key; on a briefing it turns the
    // page once, whatever the key repeat.
    const bool first = held_.insert(vkey).second;
    if (first && paging != 0) page_objectives(paging > 0);
    return;
  }
  // A release counts only if its press was seen here. Paging keys already acted on the press, so
  // their release ends at this point.
  if (held_.erase(vkey) == 0 || paging != 0) return;
  std::uint32_t keys = vkey > 0 ? session::Session::key_flag(static_cast<std::uint32_t>(vkey)) : 0;
  std::uint32_t flags = keys;
  // Left and Right without a key flag matter to an open options screen alone. They travel as
  // options keys (16 or 32) with flags 0, which lets send_input() drop them if that screen
  // declines.
  if (keys == 0 && session_.options_open()) {
    keys = options_key(vkey);
    flags = 0;  // for the options screen only
  }
  if (keys == 0) return;
  auto input = screen_input();
  if (!input) return;
  input->flags = flags;
  input->left_up = 0;
  send_input(*input, keys);
}

void FrontEndDriver::pointer_event(const input::LiveInputEvent& event) {
  if (event.msg == as_int(WindowMessage::MouseMove)) {
    ++moves_received_;
    pending_move_ = std::make_pair(coordinate(event.x), coordinate(event.y));
    schedule_move();
    return;
  }
  // The button event carries its own position, so an older waiting move must not be applied after
  // it.
  pending_move_.reset();
  auto input = screen_input();
  if (!input) return;
  input->x = coordinate(event.x);
  input->y = coordinate(event.y);
  input->left_up = 0;
  input->double_click = 0;
  const bool press =
      event.msg == as_int(WindowMessage::LeftDown) || event.msg == as_int(WindowMessage::LeftDoubleClick);
  if (press) mouse_down_ = true;
  // Computed before a release clears mouse_down_: a real release goes out with left_down and
  // left_up both 1, while one without a recorded press sends both as 0.
  input->left_down = mouse_down_ ? 1 : 0;
  if (event.msg == as_int(WindowMessage::LeftUp)) {
    input->left_up = mouse_down_ ? 1 : 0;
    mouse_down_ = false;
  }
  if (press || input->left_down != 0)
    input->frame_counter = session::Session::click_clock(screen(), input->frame_counter, press);
  send_input(*input, std::nullopt);
}

void FrontEndDriver::schedule_move() {
  // One flush at a time is queued; later moves merely overwrite pending_move_, so the latest
  // position wins.
  if (move_scheduled_) return;
  move_scheduled_ = true;
  const std::uint64_t run = run_.current();
  // Keeps 1/60 s between moves: with the last at 1.000 and now 1.005, the wait is about 0.0117 s;
  // at 1.500 it is 0 and the move goes out without added delay.
  const double delay = std::max(0.0, last_move_ + kMoveSpacing - now());
  std::weak_ptr<int> alive = alive_;
  session_.queue().post_after(delay, [this, alive, run] {
    if (!alive.lock()) return;
    // Cleared before the generation check, since otherwise a flush from an ended run would block
    // scheduling for good.
    move_scheduled_ = false;
    if (run_.current() == run) {
      flush_move();
    } else {
      pending_move_.reset();
    }
  });
}

void FrontEndDriver::flush_move() {
  // A tick, a click or a page turn may have taken the move in the meantime.
  if (!pending_move_) return;
  const auto move = *pending_move_;
  pending_move_.reset();
  last_move_ = now();
  ++moves_applied_;
  auto input = screen_input();
  if (!input) return;
  input->x = move.first;
  input->y = move.second;
  input->left_up = 0;
  input->double_click = 0;
  if (mouse_down_) {
    input->left_down = 1;
    input->frame_counter = session::Session::click_clock(screen(), input->frame_counter, false);
  } else {
    input->left_down = 0;
  }
  send_input(*input, std::nullopt);
}

// Turns the page by simulating a click in the middle of the screen's own zone, then puts the
// pointer back. Refused while the real button is down, as the simulated press would mix with it.
void FrontEndDriver::page_objectives(bool next) {
  const FrontEndScreen mode = screen();
  if (!ov_common::is_briefing(mode) || mouse_down_ || !can_send()) return;
  const std::uint32_t index = next ? kZoneNextPage : kZonePreviousPage;
  auto cached = zones_.find(index);
  // Zones are asked for once and kept until zones_ is cleared, which happens on a start, a served
  // request or a change of the options screen.
  if (cached == zones_.end()) {
    const auto zone = session_.screen_zone(index);
    if (!zone) {
      stop_with_session_error();
      return;
    }
    cached = zones_.emplace(index, std::vector<std::int32_t>(zone->begin(), zone->end())).first;
  }
  const auto& z = cached->second;
  // An empty or negative zone means there is nothing to click, so the key has no effect.
  if (!(z[0] < z[2] && z[1] < z[3] && z[0] >= 0 && z[1] >= 0)) return;
  auto press = screen_input();
  if (!press) return;
  const std::uint32_t x = press->x, y = press->y;
  const auto pending = pending_move_;
  pending_move_.reset();
  // The zone is left, top, right, bottom: {10, 20, 50, 40} gives the point (30, 30).
  press->x = static_cast<std::uint32_t>((z[0] + z[2]) / 2);
  press->y = static_cast<std::uint32_t>((z[1] + z[3]) / 2);
  press->left_down = 1;
  press->left_up = 0;
  press->double_click = 0;
  press->frame_counter = session::Session::click_clock(mode, press->frame_counter, true);
  send_input(*press, std::nullopt);
  // The press may have raised a request that changed the screen, which must not receive the second
  // half of this click.
  if (screen() != mode) return;
  auto release = screen_input();
  if (!release) return;
  // Returns to the newest known position: the move that was waiting, or else where the pointer
  // stood before the press.
  release->x = pending ? pending->first : x;
  release->y = pending ? pending->second : y;
  release->left_down = release->left_up = release->double_click = 0;
  send_input(*release, std::nullopt);
}

// --- Sending and serving ----------------------------------------------------------------------------

void FrontEndDriver::send_input(OvShellInput input, std::optional<std::uint32_t> options_keys) {
  if (!can_send()) return;
  const std::uint32_t keys = options_keys.value_or(input.flags);
  if (send_options(input, keys)) return;
  // A key meant for the options screen alone, such as Left with keys 16 and flags 0, stops here
  // when it was not taken.
  if (options_keys && *options_keys != 0 && input.flags == 0) return;
  ++inputs_sent_;
  const session::Answer<OvShellEvent> event = session_.send_front_end(input);
  if (event && event->kind != 0) {
    // A request can replace the screen, so cached zones may no longer match. serve() sees to the
    // picture itself.
    zones_.clear();
    serve(*event);
    return;
  }
  bool failed = !event;
  if (event) {
    if (screen() == FrontEndScreen::Credits) {
      const session::Answer<bool> changed = credits_frame();
      failed = !changed;
      // An unchanged credits frame needs neither a new picture nor a status.
      if (!failed && !*changed) return;
    } else {
      failed = !session_.draw_front_end(input.clock);
    }
  }
  if (failed) session_.set_stop_reason(session_error());
  show_picture();
  loop_.deliver_now();
}

void FrontEndDriver::serve(const OvShellEvent& event) {
  session::Answer<> status;
  switch (static_cast<FrontEndRequest>(event.kind)) {
    case FrontEndRequest::show:
    case FrontEndRequest::show_again:
      // The slots go first so that the screen opens with the current list; if publishing fails,
      // the screen is not shown and the error is reported below.
      status = publish_slots();
      if (status) status = session_.show_screen();
      end_held_input();
      break;
    case FrontEndRequest::menu:
      status = publish_slots();
      if (status) status = session_.request_screen();
      end_held_input();
      break;
    case FrontEndRequest::load_stage:
      status = session_.load_stage();
      if (!status) break;
      // Ends the ticks only after the stage has loaded; on failure the front end keeps its
      // generation and shows the error.
      run_.next();
      finish_stage_start();
      return;
    case FrontEndRequest::prepare:
      status = session_.prepare_briefing();
      end_held_input();
      break;
    case FrontEndRequest::resume:
      status = session_.request_screen();
      if (!status) break;
      finish_resume();
      return;
    case FrontEndRequest::introduction:
    case FrontEndRequest::defeat_movie:
    case FrontEndRequest::end_movie:
      serve_movie(event);
      return;
    case FrontEndRequest::credits:
      serve_credits(status);
      end_held_input();
      // serve_credits() may have set its own reason, which the common ending could replace with
      // the session's error text.
      if (session_.stop_reason()) {
        show_picture();
        loop_.deliver_now();
        return;
      }
      break;
    case FrontEndRequest::network_game:
      unavailable_menu_item("O jogo em rede não faz parte desta versão", "O menu principal será reaberto do início.");
      return;
    case FrontEndRequest::quit:
      quit();
      return;
    // The list's slot (0-based) is the event's sixth word; its value word
    // names the list.
    case FrontEndRequest::load_slot:
      begin_slot_load(event.extra);
      return;
    case FrontEndRequest::save_slot:
      save_slot(event.extra);
      return;
    default:
      // Codes without a case, 15 for instance, stop the session and name the number.
      stop_with("Pedido da tela original ainda não disponível: " + std::to_string(event.kind));
      return;
  }
  if (!status) session_.set_stop_reason(session_error());
  show_picture();
  loop_.deliver_now();
}

session::Answer<> FrontEndDriver::publish_slots() {
  // The table is local, so the pointer handed over is valid only during this call.
  const saves::SlotTable table = saves::front_end_slot_table(session_.save_folder());
  return session_.publish_slots(table.data(), static_cast<std::uint32_t>(table.size()));
}

void FrontEndDriver::stop_with_session_error() { stop_with(session_error()); }

void FrontEndDriver::stop_with(const std::string& reason) {
  // The reason is set before the picture and the delivery so that both follow the stopped state.
  session_.set_stop_reason(reason);
  show_picture();
  loop_.deliver_now();
}

// --- Movies, credits, quitting and refusals ---------------------------------------------------------

namespace {

// The file name a legacy movie path ends in (after its last '\' or '/').
std::string movie_name(const OvShellEvent& event) {
  // A stated length beyond the payload is cut to the payload's size, which keeps the copy inside
  // the event.
  const std::size_t length = std::min<std::size_t>(event.length, sizeof event.payload);
  std::string path(reinterpret_cast<const char*>(event.payload), length);
  // Text after the first NUL is dropped, then the folders: "movies\a.avi" yields "a.avi", and a
  // path ending in a slash yields an empty name, which serve_movie() treats as unplayable.
  path = path.substr(0, path.find('\0'));
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void FrontEndDriver::serve_movie(const OvShellEvent& event) {
  const std::string name = movie_name(event);
  if (movies_ == nullptr || name.empty() || name == "." || name == "..") {
    // The movie cannot play here: it ends unplayed and the main menu comes
    // back.
    if (!session_.finish_movie(0)) session_.set_stop_reason(session_error());
    show_picture();
    loop_.deliver_now();
    return;
  }
  // Ticks must end before the movie takes over.
  run_.next();
  movies_->begin_movie(event);
}

void FrontEndDriver::serve_credits(session::Answer<>& status) {
  if (movies_ == nullptr) {
    session_.set_stop_reason("Créditos indisponíveis: begin_credits não foi construída nesta janela");
    return;
  }
  status = movies_->begin_credits();
}

session::Answer<bool> FrontEndDriver::credits_frame() {
  if (movies_ == nullptr) {
    session_.set_stop_reason("Créditos indisponíveis: credits_frame não foi construída nesta janela");
    // Reports a changed frame, not a failure, so that send_input() keeps the reason set here and
    // still shows the picture and status.
    return true;
  }
  return movies_->credits_frame();
}

void FrontEndDriver::quit() {
  run_.next();
  // Saved games still being written are finished first.
  if (saves_ != nullptr) saves_->wait_for_saves();
  std::weak_ptr<int> alive = alive_;
  on_main([&loop = loop_, alive] {
    if (alive.lock()) loop.quit();
  });
}

void FrontEndDriver::unavailable_menu_item(const std::string& title, const std::string& detail) {
  // Blocks further input while the sheet is up; start() clears it.
  host_request_ = true;
  run_.next();
  end_held_input();
  loop_.deliver_now();
  sheet_then_menu(title, detail, true);
}

void FrontEndDriver::sheet_then_menu(const std::string& title, const std::string& detail, bool release_input) {
  std::weak_ptr<int> alive = alive_;
  // Hops from the live queue to the main thread for the sheet, then back to the live queue to
  // reopen the menu, checking at each hop that the driver still exists.
  on_main([this, alive, title, detail, release_input] {
    if (!alive.lock()) return;
    if (release_input) host_.release_input(true);
    host_.show_sheet(title, detail, [this, alive] {
      if (!alive.lock()) return;
      session_.queue().post([this, alive] {
        if (alive.lock()) loop_.reopen_menu();
      });
    });
  });
}

// --- The picture ------------------------------------------------------------------------------------

void FrontEndDriver::show_picture() {
  const std::optional<session::Picture> picture = session_.picture();
  presentation::Presenter* presenter = host_.presenter();
  if (!picture) {
    if (presenter != nullptr) presenter->stop();
    return;
  }
  if (movie_playing() || session_.validation() || presenter == nullptr) {
    if (presenter != nullptr) presenter->stop();
    std::optional<std::string> failure;
    // The closure captures locals by reference, which holds because the call returns only after
    // the work has run.
    on_main_and_wait([this, &failure, &picture] {
      host_.show_view(true);
      failure = host_.present(*picture);
    });
    if (failure) session_.set_stop_reason(*failure);
    return;
  }
  ++picture_;
  // The rising number marks this picture as newer than the one published before.
  presenter->publish(picture->pixels, picture->palette, picture_);
  if (!presenter->presenting()) {
    presenter->start(now());
    std::weak_ptr<int> alive = alive_;
    on_main([&host = host_, alive] {
      if (alive.lock()) host.show_view(true);
    });
  }
  // A presenter failure becomes the stop reason, and presenting ends.
  if (auto failure = presenter->current_failure()) {
    session_.set_stop_reason(*failure);
    presenter->stop();
  }
}

session::FrontEndCounters FrontEndDriver::counters() const {
  session::FrontEndCounters c;
  c.screen = ov_common::screen_number(screen());
  c.moves_received = moves_received_;
  c.moves_applied = moves_applied_;
  // Received minus applied moves gives those merged, dropped or still waiting.
  c.move_waiting = pending_move_.has_value();
  c.pictures = picture_;
  c.host_request = host_request_;
  c.save_notice = loop_.save_notice();
  return c;
}

}  // namespace ostvar::front_end
