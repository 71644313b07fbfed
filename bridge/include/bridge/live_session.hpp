// The live session: the one record through which a game window drives the
// engine. It binds the engine's exports into its table, owns the engine
// handles it creates and keeps everything the application reads back
// between frames (status record, surface, palette, error texts).
//
// Every function takes the session first, returns an int status (0 success;
// 1 refused, 5 contract or proof failure, 15 file or memory failure, any
// other code the engine's status passed through) and keeps its state in the
// session; the only process-wide value is the default rules word. Calls on
// one session are made one after another from one thread.
#pragma once

#include "bridge/engine_table.hpp"
#include "common/status_codes.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ov_bridge {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i32 = std::int32_t;

// --- The bridge's contract with the application ---------------------------------------

inline constexpr int kBridgeVersion = 1;
inline constexpr int kStatusSize = 672;
inline constexpr int kEngineBinding = 1;  // the engine is linked and held in each session's table

int live_abi_version();
int live_status_size();
int live_engine_binding();

// The rules word handed to the engine when a mission or the menu starts
// (bit 0 modern path finder, bit 1 order queue and modern shortcuts); returns
// the value stored.
u32 live_default_rules(u32 rules);
u32 live_default_rules_word();

// --- Status codes of the bridge's own ---------------------------------------------------

// A refusal, a broken contract between the session's files and the engine,
// a file that cannot be read or written: the interface's status numbers.
inline constexpr int kRefused = ov_common::as_int(ov_common::StatusCode::InvalidArgument);
inline constexpr int kContractFailure = ov_common::as_int(ov_common::StatusCode::UnsupportedPath);
inline constexpr int kFileFailure = ov_common::as_int(ov_common::StatusCode::Io);

// --- The status record --------------------------------------------------------------------

// What the application copies after every advance: 672 bytes, little-endian.
struct LiveStatus {
  u64 world;
  u64 generation;
  u64 frames;
  u64 surfaces_equal;
  u64 phases_equal;
  u64 checkpoints_equal;
  u64 logic_ns;
  u64 render_ns;
  u64 proof_ns;
  i32 phase_index;  // -1 before the first advance
  u32 disposition;
  u32 stopped;
  u32 stop_phase;
  u32 counter;
  u8 state_sha[32];
  u8 surface_sha[32];
  char message[512];
  u32 padding;
};
static_assert(sizeof(LiveStatus) == kStatusSize, "LiveStatus is 672 bytes");
static_assert(offsetof(LiveStatus, phase_index) == 72 && offsetof(LiveStatus, disposition) == 76 &&
                  offsetof(LiveStatus, stopped) == 80 && offsetof(LiveStatus, stop_phase) == 84 &&
                  offsetof(LiveStatus, counter) == 88 && offsetof(LiveStatus, state_sha) == 92 &&
                  offsetof(LiveStatus, surface_sha) == 124 && offsetof(LiveStatus, message) == 156 &&
                  offsetof(LiveStatus, padding) == 668,
              "LiveStatus offsets");

// --- The session record --------------------------------------------------------------------

inline constexpr u32 kSurfaceWidth = 800;
inline constexpr u32 kSurfaceHeight = 600;
inline constexpr u32 kSurfaceBytes = kSurfaceWidth * kSurfaceHeight;
inline constexpr u32 kPaletteBytes = 768;
inline constexpr u32 kProofDigestBytes = 32;
inline constexpr u32 kProofEntryBytes = 12;
inline constexpr u32 kStateAuditWindow = 257;
inline constexpr u32 kInputQueueCapacity = 4096;
inline constexpr u32 kHostKeyCount = 256;
inline constexpr u32 kSoundQueueCapacity = 4096;
// A presentation: the surface, then the renderer's terrain cache (cursor
// table, cache and a u32 count of at most 255).
inline constexpr u32 kCursorTableBytes = 1024;
inline constexpr u32 kTerrainCacheBytes = 270336;
inline constexpr u32 kPresentationBytes = kSurfaceBytes + kCursorTableBytes + kTerrainCacheBytes + 4;

// One input record queued for the frame the legacy game must see it in, in
// window-message terms (32 bytes).
struct QueuedInput {
  u64 due_frame;  // delivered in phase 2 of the first frame numbered at least this
  u32 x;
  u32 y;
  u32 message;  // 0x100, 0x101, 0x200 to 0x205
  u32 wparam;   // mouse: modifier and button bits; keys: the virtual key
  u32 lparam;   // mouse: x + 65,536 * y; keys: the keystroke bits
  u32 moves_cursor;
};
static_assert(sizeof(QueuedInput) == 32, "QueuedInput is 32 bytes");

// One sound request of a phase, or a frame marker (kind 0), as the sound
// playback takes them (40 bytes).
struct SoundEvent {
  u32 kind;  // 0 frame marker; 1, 2 or 3 by the request's flag word
  u32 frame;
  u32 phase;
  u32 site;
  u32 eax;
  u32 edx;
  u32 ebx;
  u32 ecx;
  u32 volume;
  u32 has_volume;
};
static_assert(sizeof(SoundEvent) == 40, "SoundEvent is 40 bytes");

// Called in validation mode after every proved step with (argument, world,
// phase index, phase); a non-zero answer stops the session.
using PhaseObserver = int (*)(void* argument, u64 world, u32 phase_index, u32 phase);

struct SpareSaveBuffers;

struct LiveSession {
  // The events host contract the session was created with, its mapping and
  // text pointing into the two copies below; all zero without one.
  OvEventsHostContract events_contract{};
  std::vector<u8> events_mapping;
  std::vector<u8> events_text;
  EngineTable engine;
  u64 shell = 0;  // open front-end session
  u64 shell_generation = 0;
  u32 shell_mode = 0;  // legacy screen number shown, 0 when none
  u64 options = 0;     // in-game options screen

  std::array<char, 16> mission{};  // "MONDE01.ETA" ...; "MENU" for a menu session
  u32 difficulty = 0;              // 0 easy, 1 normal, 2 hard
  u32 menu_session = 0;
  std::string data_dir;
  std::array<char, 512> error{};  // last error of saves, loads, campaign and front-end operations

  u32 validation = 0;
  u32 play = 0;
  u32 legacy_data = 0;
  std::vector<u8> texts;  // TEXTES.TXT of the data directory
  u32 has_texts = 0;
  u32 texts_loaded = 0;

  u32 cursor_x = 0;
  u32 cursor_y = 0;
  std::array<u32, 2> phase_start_cursor{};

  // The input queue and the host input built from it.
  std::array<QueuedInput, kInputQueueCapacity> input_queue{};
  u32 input_count = 0;
  std::array<OvInputMessage, kInputQueueCapacity> host_messages{};
  std::array<OvKeyState, kHostKeyCount> host_keys{};
  OvHostInput host_input{};
  std::array<i32, kHostKeyCount> key_states{};  // -32,768 held, 0 released, as the queued keys leave them
  // The keys as the frames see them: changed by the key records phase 2
  // takes from the queue (the host input's key list).
  std::array<i32, kHostKeyCount> keys_seen{};
  // The due frame of each key's last press and of the last key record: a
  // release is due a frame after its press, so that every press is seen
  // held for a frame, and key records keep the order they came in.
  std::array<u64, kHostKeyCount> key_press_due{};
  u64 last_key_due_frame = 0;
  u64 last_due_frame = 0;
  u64 human_events = 0;
  u64 last_press_due_frame = 0;
  u32 button_held = 0;
  u32 held_x = 0;
  u32 held_y = 0;

  u64 world = 0;
  u64 renderer = 0;
  OvFrameInput frame_context{};
  OvFrameInput frame_template{};
  LiveStatus status{};
  std::array<u8, kSurfaceBytes> surface{};
  std::array<u8, kPaletteBytes> palette{};
  u32 play_presentation = 0;
  std::vector<u8> game_background;  // the gameplay background picture, once decoded
  u32 background_decoded = 0;
  u64 declared_frames = 0;
  u32 expected_phase = 0;  // 2 or 3; 0 before any input phase counts as 2

  std::vector<u8> projection;  // memory projection buffer, sized by s0.bin
  std::vector<u8> surface_proofs;
  u32 surface_proof_count = 0;
  std::vector<u8> state_proofs;
  u32 state_proof_count = 0;
  u32 audit_window = 0;
  std::vector<u8> proof_entries;
  u32 proof_entry_count = 0;
  std::vector<u8> proof_spans;
  u32 proof_span_count = 0;
  std::vector<u8> peek_buffer;

  // Sound capture.
  u32 sound_capture = 0;
  std::vector<OvPlayerEvent> player_events;
  u32 sound_count = 0;
  u64 sound_dropped = 0;
  u64 sound_failed = 0;
  std::array<SoundEvent, kSoundQueueCapacity> sound_queue{};

  // The clock the phase and drawing timings are read from, in nanoseconds.
  u64 (*clock_ns)() = nullptr;

  // Event movies, the options screen and the front-end screens.
  u64 event_movies_world = 0;   // the world the event movie table was declared to
  u32 options_open = 0;         // the options screen is shown
  OvShellInput shell_input{};   // the last front-end input handed to a screen
  OvShellEvent shell_event{};   // the last front-end event; its kind is the request pending
  std::array<u8, 330> slots{};  // the application's save slots: ten of a flag byte and a 32-byte label

  // The campaign: the stage a briefing chose (1 to 25, 0 none), and the
  // presentation and palette of the game the pause menu was opened over.
  u32 shell_stage = 0;
  std::vector<u8> pause_presentation;  // kPresentationBytes when held, else empty
  std::array<u8, kPaletteBytes> pause_palette{};

  // Saves: the size the next saved game is likely to need (packed, and
  // unpacked for a save packed by its commit), and the stage's presentation
  // as its first advance drew it (for the stage-start autosave).
  u64 save_size_hint = 0;
  u64 unpacked_size_hint = 0;
  // Buffers of unpacked games that commits have packed, for the next saves.
  std::shared_ptr<SpareSaveBuffers> spare_save_buffers;
  std::vector<u8> stage_presentation;
};

// --- Creation and release ---------------------------------------------------------------------

// A session over a native data directory (difficulty 1), bound to the engine
// library; null with a NUL-terminated explanation in `error` (nothing written
// when it is null or `size` is 0).
LiveSession* live_create(const char* data_dir, char* error, std::size_t size);
// The same over the given engine table.
LiveSession* live_create_with(const EngineTable& engine, const char* data_dir, char* error, std::size_t size);

// A session playing one mission of the legacy files. The mission name is
// checked first ("Nome de missão inválido").
LiveSession* live_create_mission(const char* data_dir, const char* mission, u32 difficulty, char* error,
                                 std::size_t size);
LiveSession* live_create_mission_with(const EngineTable& engine, const char* data_dir, const char* mission,
                                      u32 difficulty, char* error, std::size_t size);

// The same with an events host contract (its mapping and text are copied).
LiveSession* live_create_mission_eventos_with(const EngineTable& engine, const char* data_dir, const char* mission,
                                              u32 difficulty, const OvEventsHostContract* contract, char* error,
                                              std::size_t size);

// A session at the legacy main menu (difficulty 0 to 2). The menu needs the
// events mapping: without one it is refused.
LiveSession* live_create_menu(const char* data_dir, u32 difficulty, char* error, std::size_t size);
LiveSession* live_create_menu_with(const EngineTable& engine, const char* data_dir, u32 difficulty,
                                   const OvEventsHostContract* contract, char* error, std::size_t size);

// A mission or the legacy main menu with the contract the bridge builds from
// the installation's EVENTS.INI and the given events mapping (the install
// folder as the legacy game names it, 4 to 244 bytes).
LiveSession* live_create_mission_host_v1(const char* data_dir, const char* mission, u32 difficulty, const u8* mapping,
                                         u32 mapping_length, char* error, std::size_t size);
LiveSession* live_create_menu_host_v1(const char* data_dir, u32 difficulty, const u8* mapping, u32 mapping_length,
                                      char* error, std::size_t size);

// The bounds of an events host contract: the mapping's length and the
// EVENTS.INI text's.
inline constexpr u32 kEventsMappingMin = 4;
inline constexpr u32 kEventsMappingMax = 244;
inline constexpr u32 kEventsTextMax = 1048576;

// An events host contract with the buffers it owns (56 bytes in all).
struct EventsFile {
  OvEventsHostContract contract;
  u8* mapping;
  u8* text;
};
// Reads EVENTS.INI relative to the open directory `folder` into `out`: 0, 1
// for bad arguments, 15 for a missing, linked, empty, oversized, changing or
// NUL-holding file, or for anything but a regular file (a folder, pipe or
// device is never opened); `why`, when given, says which.
int events_file_read(int folder, const u8* mapping, u32 mapping_length, EventsFile* out, std::string* why = nullptr);
// Frees the two buffers and zeroes the record.
void events_file_free(EventsFile* file);

// Releases the session's engine handles and the record; null is ignored.
void live_free(LiveSession* session);

// The renderer handle, 0 without a session.
u64 live_renderer(const LiveSession* session);

// The mission name (into a buffer of at least 16 bytes) and difficulty; 1 on
// bad arguments.
int live_selection(const LiveSession* session, char* buffer, std::size_t size, u32* difficulty);
// The difficulty (0 to 2) of the next stage start; refused in validation mode.
int live_set_difficulty(LiveSession* session, u32 difficulty);
// The world's rules word, set and read through the engine; setting is
// refused without a world or in validation mode, reading gives 0 then.
int live_set_rules(LiveSession* session, u32 rules);
u32 live_rules(const LiveSession* session);
// The order queue of one unit of the session's world (the engine's words);
// refused without a world or count, in validation mode or while a front-end
// screen is open.
int live_order_queue(LiveSession* session, u32 unit, std::uint16_t* out, u32 capacity, u32* count);

// Whether a mission file name may be opened from the data folder: not empty,
// at most 15 bytes, no '/', '\' or NUL, and neither "." nor "..".
bool mission_name_valid(const char* name);

// --- Reading the running session ------------------------------------------------------------

// Copies the status record into `out` with the session's world handle;
// nothing when an argument is null.
void live_status(const LiveSession* session, LiveStatus* out);
// The session's surface (800 x 600 palette indices, pitch 800) and palette
// (256 RGB triples); null without a session. Valid for the session's life.
const u8* live_pixels(const LiveSession* session);
const u8* live_palette(const LiveSession* session);
// Copies the 72-byte frame context; 1 unless `size` is 72.
int live_frame_context(const LiveSession* session, void* out, std::size_t size);
// Frames completed by a host-input or replayed game phase; 0 without a session.
u64 live_declared_frames(const LiveSession* session);

// --- Drawing ----------------------------------------------------------------------------------

// Draws the world's current state into the session's surface and palette
// (the stage's first picture, or a picture before a save), and checks the
// renderer's result; a failure stops the session.
int live_draw_first_picture(LiveSession& session);
// Draws the frame of render generation `generation` during play; a result
// outside the render contract stops the session with
// "NativeRenderResultContractMismatch".
int live_draw_frame(LiveSession& session, u64 generation);

// --- Playing --------------------------------------------------------------------------------

// Runs the input phase 2 or the game phase 3 with one host input (48 bytes).
// Refused with 1 without a session or input, in validation mode, once
// stopped, before the first advance, outside play mode before frame 128, for
// an input of another size or a phase out of turn; an engine failure stops
// the session.
int live_input_phase(LiveSession* session, u32 phase, const OvHostInput* input);

// The order tags of the last step's orders, in order; 0xFFFFFFFF on failure
// (which stops the session) or without a session or output.
inline constexpr u32 kOrderTagFailure = 0xFFFFFFFFu;
inline constexpr u32 kOrderTagEventCount = 128;
u32 live_order_tags(LiveSession* session, u32* out, u32 capacity);

// One frame of the session: the load phase on the first advance, later the
// frame drawn into the surface and palette, then the input phase 2 and the
// game phase 3 (with the queued input due in play), or the next saved phase
// of a loaded game. In validation mode the surface and state are proved.
int live_advance(LiveSession* session, PhaseObserver observer, void* argument);
// Builds the host input of phase 2 (the queued input due now and the keys
// held) or 3 from the input queue and runs it through live_input_phase.
int live_human_phase(LiveSession* session, u32 phase);
// Chooses the execution mode before the first frame: 0 play, 1 validation,
// 2 neither (the first 128 frames without host input).
int live_validation(LiveSession* session, u32 mode);

// --- Input ------------------------------------------------------------------------------------

inline constexpr u32 kMouseEvent = 1;
inline constexpr u32 kKeyEvent = 2;
// Queues one mouse (kind 1: message, x, y, modifiers) or key (kind 2:
// virtual key, down 1 or 0) event of the application for its due frame; 0
// when accepted (queued or dropped by rule), 1 when refused. An unsupported
// event or a full queue stops the session.
int live_event(LiveSession* session, u32 kind, u32 message, u32 x, u32 y, u32 modifiers, u32 virtual_key, u32 down);
// Why live_event would refuse such an event (the message it stops the
// session with), whatever the session; null for an event it takes.
const char* live_event_refusal(u32 kind, u32 message, u32 x, u32 y, u32 virtual_key, u32 down);
// Records in the input queue; 0 without a session.
u32 live_pending_input(const LiveSession* session);
// Accepted application input events; 0 without a session.
u64 live_human_events(const LiveSession* session);

// --- Proofs and memory projections ----------------------------------------------------------

int projection_codec_version();
// 0 when the projection (u32 block count, then per block u32 address, u32
// length and the bytes) has exactly the block table of `entries` (12 bytes:
// address, length, data offset), else 1.
int projection_validate(const u8* buffer, std::size_t size, const u8* entries, u32 count);
// The SHA-256 of the spans (12 bytes: offset, length, zero flag) of a
// projection, in order; 1 for bad arguments.
int projection_sha256(const u8* buffer, std::size_t size, const u8* spans, u32 count, u8* digest);
// Proves no more phase indices than min(n, state records).
void live_audit_window(LiveSession* session, u32 n);
// Bytes of the world's memory: `live_read` in validation mode, `live_peek`
// (several ranges, appended) outside it. 3 when a range lies in no block.
int live_read(LiveSession* session, u32 address, u32 length, u8* out);
int live_peek(LiveSession* session, const u32* addresses, const u32* lengths, u32 count, u8* out);
// The world's image digest: the SHA-256 of its memory projection after the
// block count (the digest `ovtool step` prints). 0, or nonzero when the
// world cannot be projected.
int live_image_digest(LiveSession* session, u8* digest);

// --- Sound capture ----------------------------------------------------------------------------

// Turns capture on (1) or off (0) and empties the queue; 1 for another value.
int live_sound_capture(LiveSession* session, u32 on);
// Moves up to `max` events from the front of the queue into `out`; how many.
u32 live_sound_events(LiveSession* session, SoundEvent* out, u32 max);
// Events lost to a full queue plus collections that could not read the step.
u64 live_sound_dropped(const LiveSession* session);

// --- Errors ----------------------------------------------------------------------------------

// Stops the session with `message` in the status; returns `code`.
int live_stop(LiveSession& session, const std::string& message, int code);
// Stops the session with "<label> · quadro <frame> · ABI <code>: <engine text>"
// in the status message; returns `code`.
int live_fail(LiveSession& session, const char* label, int code);

// Copies `text` into a caller's buffer, cut at a character boundary and
// NUL-terminated; nothing when the buffer is null or its size 0.
void copy_text(char* destination, std::size_t size, const std::string& text);

}  // namespace ov_bridge
