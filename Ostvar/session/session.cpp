/*
 * Wraps the bridge's live session in typed calls that turn status codes into Answer values with a
 * code and a text. Player and program input passes accepts and send into waiting_, and advance
 * hands it to the engine just before the next step. A refused event stops play and records
 * stop_reason_, which closes the input route and shows up in status. Saves made while the game
 * runs hand over the waiting input first, while a successful load or a replaced handle discards
 * it.
 */
#include "Ostvar/session/session.hpp"

#include <cstring>

#include <utility>
#include "common/sha256.hpp"

namespace ostvar::session {

namespace {

// The bridge's text of a buffer as UTF-8, up to its first zero byte.
std::string text_of(const char* buffer, std::size_t size) {
  // strnlen bounds the scan, so a buffer filled to the end without a zero byte is taken whole and
  // not read past.
  return repaired_utf8(std::string_view(buffer, ::strnlen(buffer, size)));
}

// An input event in the engine's words.
struct EngineEvent {
  std::uint32_t kind = 0;
  std::uint32_t message = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t modifiers = 0;
  std::uint32_t virtual_key = 0;
  std::uint32_t down = 0;
};

// The casts keep the 32 bits: an x of -1 reaches the engine as 0xFFFFFFFF.
EngineEvent engine_event(const input::LiveInputEvent& event) {
  const bool mouse = event.kind == input::LiveInputEvent::Kind::mouse;
  return EngineEvent{mouse ? ov_bridge::kMouseEvent : ov_bridge::kKeyEvent,
                     static_cast<std::uint32_t>(event.msg),
                     static_cast<std::uint32_t>(event.x),
                     static_cast<std::uint32_t>(event.y),
                     static_cast<std::uint32_t>(event.wparam),
                     static_cast<std::uint32_t>(event.vkey),
                     event.down ? 1u : 0u};
}

}  // namespace

std::string Failure::text_or(std::string_view fallback) const { return text.empty() ? std::string(fallback) : text; }

// With an empty text and code 7 this reads "Partida: erro 7".
std::string Failure::what() const { return text_or("Partida: erro " + std::to_string(code)); }

// The switch has no default, which lets a compiler warn when a Standing is added without a name. A
// value outside the enum falls through to an empty view.
std::string_view name(Standing standing) {
  switch (standing) {
    case Standing::running:
      return "running";
    case Standing::paused:
      return "paused";
    case Standing::legacy_screen:
      return "legacy screen";
    case Standing::stage_ended:
      return "stage ended";
    case Standing::stopped:
      return "stopped";
  }
  return {};
}

// --- Saved games being written ----------------------------------------------------------------

SaveJob::~SaveJob() { ov_bridge::live_save_job_free(job_); }

// The source is left with null, so only one of the two destructors frees the job. The destructor
// still calls live_save_job_free on that null.
SaveJob::SaveJob(SaveJob&& other) noexcept : job_(std::exchange(other.job_, nullptr)) {}

// Frees the job held so far before taking the other. Without the self test, assigning a job to
// itself would free it and then keep the dead pointer.
SaveJob& SaveJob::operator=(SaveJob&& other) noexcept {
  if (this != &other) {
    ov_bridge::live_save_job_free(job_);
    job_ = std::exchange(other.job_, nullptr);
  }
  return *this;
}

// The reason for a failed commit is read from the job itself, not from the session as in answer,
// so a commit needs no Session at hand.
Answer<> SaveJob::commit() {
  const int status = ov_bridge::live_save_commit(job_);
  if (status != 0) return ov_common::fail(Failure{status, error()});
  return {};
}

std::string SaveJob::error() const {
  // Zeroed first, so a bridge call that writes nothing yields an empty text.
  char buffer[kErrorBytes] = {};
  ov_bridge::live_save_job_error(job_, buffer, sizeof buffer);
  return text_of(buffer, sizeof buffer);
}

void FreeSession::operator()(ov_bridge::LiveSession* session) const { ov_bridge::live_free(session); }

// --- The session --------------------------------------------------------------------------------

Session::Session(LiveClock& clock, LiveQueue& queue) : clock_(&clock), queue_(&queue) {}

// Installs the new handle before the old session is freed, so handle_ never points at a freed one.
// Waiting events were meant for the old session and go with it. running_, stop_reason_ and
// campaign_end_ are not reset here.
void Session::replace(SessionHandle handle) {
  SessionHandle old = std::exchange(handle_, std::move(handle));
  waiting_.clear();
  old.reset();
}

// Works on a session passed in, which need not be the one in handle_. The failure therefore
// carries a code and no text, and what() falls back to the numbered message.
Answer<> Session::capture_sound(ov_bridge::LiveSession& session) {
  const int status = ov_bridge::live_sound_capture(&session, 1);
  if (status != 0) return ov_common::fail(Failure{status, {}});
  return {};
}

// The null test must come before the dereference in the call below.
Answer<> Session::capture_sound() {
  if (handle_ == nullptr) return answer(ov_bridge::kRefused);
  return capture_sound(*handle_);
}

Answer<> Session::set_execution_mode(ExecutionMode mode) {
  const int status = ov_bridge::live_validation(handle_.get(), static_cast<std::uint32_t>(mode));
  if (status != 0) return ov_common::fail(engine_failure(status));
  return {};
}

void Session::set_default_rules(std::uint32_t rules) { ov_bridge::live_default_rules(rules); }

bool Session::engine_linked() { return ov_bridge::live_engine_binding() == 1; }

// --- Status --------------------------------------------------------------------------------------

Answer<> Session::answer(int status) const {
  // For bridge calls whose reason is read through error_text. Status 0 is success; any other value
  // becomes the failure's code.
  if (status != 0) return ov_common::fail(Failure{status, error_text()});
  return {};
}

// For calls whose reason is in the live status record, such as an advance or an input event.
// answer takes its text from live_save_error instead, so the two are not interchangeable.
Failure Session::engine_failure(int status) const {
  const ov_bridge::LiveStatus st = record();
  return Failure{status, text_of(st.message, sizeof st.message)};
}

// Starts from a zeroed record with phase_index -1, which is what callers see when no session is
// held. The last message byte is forced to zero, so the text ends inside its array whatever the
// bridge wrote.
ov_bridge::LiveStatus Session::record() const {
  ov_bridge::LiveStatus st{};
  st.phase_index = -1;
  if (handle_ != nullptr) ov_bridge::live_status(handle_.get(), &st);
  st.message[sizeof st.message - 1] = '\0';
  return st;
}

// Joins one snapshot of the engine's record with the state this class keeps itself: the stop
// reason, the campaign end and whether play is running.
Status Session::status() const {
  const ov_bridge::LiveStatus st = record();
  Status s;
  s.world = st.world;
  s.generation = st.generation;
  s.frames = st.frames;
  s.phase_index = st.phase_index;
  s.disposition = st.disposition;
  s.engine_stopped = st.stopped != 0;
  s.stop_phase = st.stop_phase;
  s.surfaces_equal = st.surfaces_equal;
  s.phases_equal = st.phases_equal;
  s.checkpoints_equal = st.checkpoints_equal;
  s.logic_ns = st.logic_ns;
  s.render_ns = st.render_ns;
  s.proof_ns = st.proof_ns;
  s.counter = st.counter;
  // The count is the destination's size, so the digest arrays in Status must not be larger than
  // those in the bridge's record.
  std::memcpy(s.state_sha.data(), st.state_sha, s.state_sha.size());
  std::memcpy(s.surface_sha.data(), st.surface_sha, s.surface_sha.size());
  s.message = text_of(st.message, sizeof st.message);
  s.mission_end = ov_bridge::live_mission_end_stop(st);
  s.front_end_screen = front_end_screen();
  // A reason recorded here, such as a refused input, wins over the engine's own message. The
  // latter is used only if the engine says it has stopped.
  if (stop_reason_) {
    s.stop_reason = stop_reason_;
  } else if (s.engine_stopped) {
    s.stop_reason = s.message;
  }
  s.campaign_end = campaign_end_;
  // The order decides the standing. A campaign end outranks a stop, so an engine that stopped
  // because the stage ended gives stage_ended and not stopped, though stop_reason stays set. An
  // open front-end screen outranks running and paused.
  if (s.stop_reason && !s.campaign_end) {
    s.standing = Standing::stopped;
  } else if (s.campaign_end) {
    s.standing = Standing::stage_ended;
  } else if (s.front_end_screen != FrontEndScreen::None) {
    s.standing = Standing::legacy_screen;
  } else {
    s.standing = running_ ? Standing::running : Standing::paused;
  }
  return s;
}

// Fetches a whole fresh record for one number, as do the two getters below. Use status when
// several values must belong to the same moment.
std::uint64_t Session::frames() const { return record().frames; }

std::int32_t Session::phase_index() const { return record().phase_index; }

bool Session::engine_stopped() const { return record().stopped != 0; }

FrontEndScreen Session::front_end_screen() const {
  return static_cast<FrontEndScreen>(ov_bridge::live_shell_mode(handle_.get()));
}

// Returns false and leaves selection_ as it was when there is no session or the bridge refuses, so
// the last good selection survives.
bool Session::read_selection() {
  std::array<char, 64> mission{};
  std::uint32_t difficulty = 0;
  if (handle_ == nullptr || ov_bridge::live_selection(handle_.get(), mission.data(), mission.size(), &difficulty) != 0)
    return false;
  // Ends the text inside the array, which allows at most 63 characters before it is read as a C
  // string.
  mission.back() = '\0';
  selection_.mission = mission.data();
  selection_.difficulty = difficulty;
  return true;
}

// Each call overwrites play_ended_ with the present time, even if play had already stopped.
void Session::stop_running() {
  running_ = false;
  play_ended_ = now();
}

// The tests run from the strongest bar to the weakest. A missing session or a stop closes every
// route, then an open front-end screen takes the player's input, then validation mode admits the
// player as recorded_only. Only what is left can reach the game.
InputRoute Session::accepts(InputSource source) const {
  if (handle_ == nullptr || stop_reason_ || engine_stopped()) return InputRoute::nowhere;
  if (front_end_screen() != FrontEndScreen::None)
    return source == InputSource::player ? InputRoute::front_end : InputRoute::nowhere;
  if (validation_) return source == InputSource::player ? InputRoute::recorded_only : InputRoute::nowhere;
  // Program input needs a running game, whereas a player's input is also accepted during a pause
  // and waits for the next advance.
  if (source == InputSource::program && !running_) return InputRoute::nowhere;
  return InputRoute::game;
}

// --- Playing -------------------------------------------------------------------------------------

Answer<> Session::advance() {
  // Input goes in before the step so that this step sees it. If an event is refused, the step is
  // not made and the refusal is returned.
  OV_TRY(hand_over_waiting());
  const int status = ov_bridge::live_advance(handle_.get(), nullptr, nullptr);
  if (status != 0) return ov_common::fail(engine_failure(status));
  return {};
}

// True means the event was queued, not that the engine has taken it: that happens at the next
// advance or at a save during play. Front-end and recorded_only routes give false here, so their
// input has to go another way.
bool Session::send(const input::LiveInputEvent& event, InputSource source) {
  if (accepts(source) != InputRoute::game) return false;
  const EngineEvent e = engine_event(event);
  // Asks beforehand whether the engine would refuse the event; a non-null answer is a refusal. A
  // bad event is thus caught here and not in the middle of a later hand-over.
  if (ov_bridge::live_event_refusal(e.kind, e.message, e.x, e.y, e.virtual_key, e.down) != nullptr) {
    // The engine stops on such an event: it goes in at once, for its reason.
    (void)deliver(event);
    // Must follow the delivery, because it reads the message that the refusal left in the status
    // record.
    input_refused();
    return false;
  }
  // Of the moves made while the game is paused, only where the pointer ends up matters.
  const auto is_move = [](const input::LiveInputEvent& m) {
    return m.kind == input::LiveInputEvent::Kind::mouse && m.msg == static_cast<int>(input::Message::MouseMove);
  };
  // Only the last waiting event may be replaced. Paused moves to (10, 10) and then (20, 5) with
  // equal wparam leave just (20, 5), but a click between them keeps both moves, so the click still
  // happens where the pointer was. A change in wparam also keeps both, as does a running game.
  if (!running_ && is_move(event) && !waiting_.empty() && is_move(waiting_.back()) &&
      waiting_.back().wparam == event.wparam) {
    waiting_.back() = event;
  } else {
    waiting_.push_back(event);
  }
  return true;
}

// Delivers in arrival order and stops at the first refusal. If the third of five events is
// refused, two have gone in and the last two are dropped with the clear below. An empty queue
// counts as success.
Answer<> Session::hand_over_waiting() {
  Answer<> handed;
  for (const input::LiveInputEvent& event : waiting_) {
    handed = deliver(event);
    if (!handed) {
      input_refused();
      break;
    }
  }
  // Emptied whatever happened, keeping its room for the next frame's input.
  waiting_.clear();
  return handed;
}

// Stops play and stores the engine's message as the reason. From then on accepts answers nowhere
// for both sources, until stop_reason_ is reset.
void Session::input_refused() {
  stop_running();
  const ov_bridge::LiveStatus st = record();
  stop_reason_ = "Entrada recusada: " + text_of(st.message, sizeof st.message);
}

// Sends one event without touching waiting_ or the running state. Callers must call input_refused
// themselves when it fails.
Answer<> Session::deliver(const input::LiveInputEvent& event) {
  const EngineEvent e = engine_event(event);
  const int status =
      ov_bridge::live_event(handle_.get(), e.kind, e.message, e.x, e.y, e.modifiers, e.virtual_key, e.down);
  if (status != 0) return ov_common::fail(engine_failure(status));
  return {};
}

// During play the waiting events are handed over, so the saved state includes them. During a pause
// they stay in waiting_ for the next advance and are not part of the save.
Answer<> Session::input_before_save() { return running_ ? hand_over_waiting() : Answer<>(); }

std::uint32_t Session::order_tags(std::uint32_t* out, std::uint32_t capacity) {
  return ov_bridge::live_order_tags(handle_.get(), out, capacity);
}

std::uint32_t Session::sound_events(ov_bridge::SoundEvent* out, std::uint32_t max) {
  return ov_bridge::live_sound_events(handle_.get(), out, max);
}

// The count arrives through a pointer and is returned only when the status is 0; a failure carries
// no partial count.
Answer<std::uint32_t> Session::cd_events(OvFrameEvent* out, std::uint32_t capacity) {
  std::uint32_t count = 0;
  OV_TRY(answer(ov_bridge::live_cd_events(handle_.get(), out, capacity, &count)));
  return count;
}

Answer<> Session::set_difficulty(std::uint32_t difficulty) {
  if (handle_ == nullptr) return answer(ov_bridge::kRefused);
  return answer(ov_bridge::live_set_difficulty(handle_.get(), difficulty));
}

// Gives 0 without a session, which a caller cannot tell from a session whose rules word is 0.
std::uint32_t Session::rules() const { return handle_ != nullptr ? ov_bridge::live_rules(handle_.get()) : 0u; }

Answer<> Session::set_rules(std::uint32_t rules) {
  if (handle_ == nullptr) return answer(ov_bridge::kRefused);
  return answer(ov_bridge::live_set_rules(handle_.get(), rules));
}

// Does nothing without a session and reports nothing back.
void Session::limit_state_proofs(std::uint32_t phases) {
  if (handle_ != nullptr) ov_bridge::live_audit_window(handle_.get(), phases);
}

// --- Reading ------------------------------------------------------------------------------------

std::optional<Picture> Session::picture() const {
  // Both pointers are tested, so a picture has either pixels and palette or does not exist. The
  // sizes come from the presentation constants, and the bridge's buffers must be at least that
  // long.
  const std::uint8_t* pixels = ov_bridge::live_pixels(handle_.get());
  const std::uint8_t* palette = ov_bridge::live_palette(handle_.get());
  if (pixels == nullptr || palette == nullptr) return std::nullopt;
  return Picture{presentation::SurfaceView(pixels, presentation::kSurfaceBytes),
                 presentation::PaletteView(palette, presentation::kPaletteBytes)};
}

std::optional<std::array<std::uint8_t, 32>> Session::surface_digest() const {
  // Covers the pixels alone, so a change of palette does not change the digest.
  const std::uint8_t* pixels = ov_bridge::live_pixels(handle_.get());
  if (pixels == nullptr) return std::nullopt;
  return ov_common::sha256::digest({pixels, presentation::kSurfaceBytes});
}

std::optional<std::array<std::uint8_t, 32>> Session::image_digest() {
  std::array<std::uint8_t, 32> digest{};
  if (ov_bridge::live_image_digest(handle_.get(), digest.data()) != 0) return std::nullopt;
  return digest;
}

// Adds what is still in waiting_, so an event counts as soon as send has queued it. Paused moves
// that replaced one another count once.
std::uint64_t Session::human_events() const { return waiting_.size() + ov_bridge::live_human_events(handle_.get()); }

std::uint64_t Session::declared_frames() const { return ov_bridge::live_declared_frames(handle_.get()); }

// Counts both places where input can wait, this class's queue and the bridge's. A zero means that
// neither holds any.
std::uint32_t Session::pending_input() const {
  return static_cast<std::uint32_t>(waiting_.size()) + ov_bridge::live_pending_input(handle_.get());
}

// Empty when no session is held, which makes Failure::text_or use its fallback.
std::string Session::error_text() const {
  char buffer[kErrorBytes] = {};
  if (handle_ != nullptr) ov_bridge::live_save_error(handle_.get(), buffer, sizeof buffer);
  return text_of(buffer, sizeof buffer);
}

// The caller's buffer must have room for length bytes; no size is passed for it.
Answer<> Session::read_memory(std::uint32_t address, std::uint32_t length, std::uint8_t* out) {
  return answer(ov_bridge::live_read(handle_.get(), address, length, out));
}

Answer<> Session::peek(const std::uint32_t* addresses, const std::uint32_t* lengths, std::uint32_t count,
                       std::uint8_t* out) {
  return answer(ov_bridge::live_peek(handle_.get(), addresses, lengths, count, out));
}

// Gives 0 without a session, so a check of a length against it turns down every length above 0.
std::size_t Session::memory_size() const { return handle_ != nullptr ? handle_->projection.size() : 0; }

Answer<> Session::players(std::uint8_t* out, std::uint32_t size) {
  return answer(ov_bridge::live_players(handle_.get(), out, size));
}

// Without a session the failure has the code kRefused and an empty text.
Answer<std::uint32_t> Session::order_queue(std::uint32_t unit, std::uint16_t* out, std::uint32_t capacity) {
  if (handle_ == nullptr) return ov_common::fail(Failure{ov_bridge::kRefused, {}});
  std::uint32_t count = 0;
  OV_TRY(answer(ov_bridge::live_order_queue(handle_.get(), unit, out, capacity, &count)));
  return count;
}

// --- The campaign -------------------------------------------------------------------------------

std::optional<FrontEndScreen> Session::campaign_screen() {
  // None means the screen could not be read, which differs from a successful read of
  // FrontEndScreen::None.
  std::uint32_t screen = 0;
  if (ov_bridge::live_campaign_screen(handle_.get(), &screen) != 0) return std::nullopt;
  return static_cast<FrontEndScreen>(screen);
}

// Only reads the engine's record. It does not set campaign_end_, so status does not change through
// this call.
Answer<ov_bridge::CampaignEnd> Session::read_campaign_end() {
  ov_bridge::CampaignEnd end{};
  OV_TRY(answer(ov_bridge::live_campaign_end(handle_.get(), &end)));
  return end;
}

// --- The legacy front end -----------------------------------------------------------------------

Answer<> Session::begin_front_end() { return answer(ov_bridge::live_shell_begin(handle_.get())); }

// A failure gives none and drops the status, so the reason has to be asked for through error_text.
std::optional<OvShellInput> Session::front_end_input() const {
  OvShellInput input{};
  if (ov_bridge::live_shell_state(handle_.get(), &input) != 0) return std::nullopt;
  return input;
}

// Two results are kept apart: the Answer tells whether the bridge took the input, and the event
// inside tells what came of it.
Answer<OvShellEvent> Session::send_front_end(const OvShellInput& input) {
  OvShellEvent event{};
  OV_TRY(answer(ov_bridge::live_shell_input(handle_.get(), &input, &event)));
  return event;
}

Answer<> Session::draw_front_end(std::uint32_t time) { return answer(ov_bridge::live_shell_draw(handle_.get(), time)); }

Answer<> Session::show_screen() { return answer(ov_bridge::live_shell_show(handle_.get())); }

Answer<> Session::request_screen() { return answer(ov_bridge::live_shell_request(handle_.get())); }

Answer<> Session::load_stage() { return answer(ov_bridge::live_shell_load(handle_.get())); }

Answer<> Session::prepare_briefing() { return answer(ov_bridge::live_shell_prepare(handle_.get())); }

Answer<> Session::finish_movie(std::uint32_t shown) {
  return answer(ov_bridge::live_shell_movie_finish(handle_.get(), shown));
}

Answer<> Session::publish_slots(const std::uint8_t* table, std::uint32_t size) {
  return answer(ov_bridge::live_shell_slots(handle_.get(), table, size));
}

Answer<std::array<std::int32_t, 4>> Session::screen_zone(std::uint32_t index) {
  std::array<std::int32_t, 4> zone{};
  OV_TRY(answer(ov_bridge::live_shell_zone(handle_.get(), index, zone.data())));
  return zone;
}

// Fills the credits record for the elapsed time but presents nothing; present_credits takes such a
// record together with pixels and a palette.
Answer<OvShellCredits> Session::credits_frame(std::uint32_t elapsed) {
  OvShellCredits credits{};
  OV_TRY(answer(ov_bridge::live_shell_credits_frame(handle_.get(), elapsed, &credits)));
  return credits;
}

Answer<> Session::present_credits(const OvShellCredits& credits, const std::uint8_t* pixels,
                                  const std::uint8_t* palette) {
  return answer(ov_bridge::live_shell_credits_present(handle_.get(), &credits, pixels, palette));
}

// Like options_key_flag and click_clock, it passes no session handle, so it can be asked without
// an open session.
std::uint32_t Session::key_flag(std::uint32_t virtual_key) { return ov_bridge::live_shell_key_flag(virtual_key); }

std::uint32_t Session::options_key_flag(std::uint32_t virtual_key) {
  return ov_bridge::live_options_key_flag(virtual_key);
}

std::uint32_t Session::click_clock(FrontEndScreen screen, std::uint32_t time, bool press) {
  return ov_bridge::live_shell_click_clock(ov_common::screen_number(screen), time, press ? 1 : 0);
}

// Only an exact 1 counts as open; any other value the bridge returns reads as closed.
bool Session::options_open() const { return ov_bridge::live_options_open(handle_.get()) == 1; }

Answer<> Session::sync_options(const OvOpcoesValores& values) {
  return answer(ov_bridge::live_options_sync(handle_.get(), &values));
}

Answer<OvOpcoesEvento> Session::send_options(const OvShellInput& input, std::uint32_t keys) {
  OvOpcoesEvento event{};
  OV_TRY(answer(ov_bridge::live_options_input(handle_.get(), &input, keys, &event)));
  return event;
}

Answer<> Session::show_options() { return answer(ov_bridge::live_options_show(handle_.get())); }

// --- Event movies -------------------------------------------------------------------------------

Answer<OvEventFlcState> Session::event_movie_state() {
  OvEventFlcState state{};
  OV_TRY(answer(ov_bridge::live_event_flc_state(handle_.get(), &state)));
  return state;
}

Answer<std::string> Session::event_movie_name(std::uint32_t index) {
  char name[16] = {};
  OV_TRY(answer(ov_bridge::live_event_flc_name(handle_.get(), index, name, sizeof name)));
  // A name that fills all 16 bytes without a zero is still read within bounds. The bytes are
  // passed on as they are, without the UTF-8 repair that text_of applies.
  return std::string(name, ::strnlen(name, sizeof name));
}

Answer<> Session::finish_event_movie() { return answer(ov_bridge::live_event_flc_finish(handle_.get())); }

// --- Saves and loads ----------------------------------------------------------------------------

Answer<SaveJob> Session::begin_save(const std::string& path) {
  // Keeps the code of the refused event but takes the text from error_text. By then input_refused
  // has already stopped play and stored the engine's message in stop_reason_.
  if (Answer<> given = input_before_save(); !given) return ov_common::fail(Failure{given.error().code, error_text()});
  SaveJob job;
  const int status = ov_bridge::live_save_begin(handle_.get(), path.c_str(), &job.job_);
  // A status of 0 without a job is also a failure, reported as kRefused, so a successful answer
  // always holds a job. On the failure path the local SaveJob frees whatever it was given.
  if (status != 0 || !job) return ov_common::fail(Failure{status != 0 ? status : ov_bridge::kRefused, error_text()});
  return job;
}

// Fails on two levels. A bridge call that fails gives a failed Answer, while a slot that is turned
// down gives a successful Answer with refused set and no job. Callers must test both before
// committing.
Answer<SlotSave> Session::begin_slot_save(const std::string& path) {
  int result = 0;
  SlotSave slot;
  OV_TRY(answer(ov_bridge::live_shell_save_slot_begin(handle_.get(), path.c_str(), &result, &slot.job.job_)));
  if (result != 0 || !slot.job) {
    // Replacing the job frees the one that may have been handed out, so a refused slot never
    // carries a job that could be committed.
    slot.job = SaveJob();
    slot.refused = Failure{result != 0 ? result : ov_bridge::kRefused, error_text()};
  }
  return slot;
}

// Unlike begin_save, it does not hand over waiting input: three events in waiting_ stay there and
// are not in the autosave.
Answer<SaveJob> Session::begin_autosave(const std::string& path) {
  SaveJob job;
  const int status = ov_bridge::live_autosave_begin(handle_.get(), path.c_str(), &job.job_);
  if (status != 0 || !job) return ov_common::fail(Failure{status != 0 ? status : ov_bridge::kRefused, error_text()});
  return job;
}

// Makes the autosave in a single call with no SaveJob to commit. Waiting input is left alone here
// too.
Answer<> Session::autosave(const std::string& path) {
  if (handle_ == nullptr) return answer(ov_bridge::kRefused);
  return answer(ov_bridge::live_autosave(handle_.get(), path.c_str()));
}

Answer<> Session::save(const std::string& path) {
  if (handle_ == nullptr) return answer(ov_bridge::kRefused);
  // The code passed on is never 0, since deliver fails only on a nonzero status; answer therefore
  // cannot turn this refusal into a success.
  if (Answer<> given = input_before_save(); !given) return answer(given.error().code);
  return answer(ov_bridge::live_save(handle_.get(), path.c_str()));
}

Answer<> Session::load(const std::string& path) {
  const int status = ov_bridge::live_load(handle_.get(), path.c_str());
  // Waiting events were aimed at the state that the load has just replaced. After a failed load
  // they are kept, because the old game goes on.
  if (status == 0) waiting_.clear();
  return answer(status);
}

Answer<> Session::resume_loaded() { return answer(ov_bridge::live_load_resume(handle_.get())); }

}  // namespace ostvar::session
