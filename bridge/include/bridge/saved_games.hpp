// Saved games with their view companions: a save job takes copies of the
// world's saved-game bytes and of the presentation of the moment on the
// session's thread and writes both files durably elsewhere; a load checks
// the companion, decodes the saved game into a new world with its renderer
// and picture, and swaps them in.
#pragma once

#include "bridge/live_session.hpp"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ov_bridge {

// The presentation a companion keeps: the stage's presentation, then the
// mission file name (16 bytes), the difficulty and the cursor (u32 each).
inline constexpr u32 kCompanionPayloadBytes = kPresentationBytes + 16 + 12;
inline constexpr u32 kCompanionHeaderBytes = 72;
inline constexpr u32 kSavePathLimit = 4000;

// Buffers of unpacked games handed back by the commits that packed them,
// for the next saves to take: a save then copies the game into memory that
// is already the process's instead of faulting fresh pages in on the
// session's thread. It keeps at most two; any thread.
struct SpareSaveBuffers {
  std::vector<u8> take();
  void give_back(std::vector<u8> buffer);

 private:
  std::mutex lock_;
  std::vector<std::vector<u8>> spare_;
};

// One save under way: the saved game's bytes and the companion's header and
// payload, owned by the job. A save begun while the game runs takes the game
// unpacked: its commit packs it with the engine's `pack` (which touches no
// world), then fills the digests and the header, so the session's thread
// only copies.
struct SaveJob {
  std::string path;
  std::vector<u8> game;
  std::array<u8, 32> game_sha{};
  std::array<u8, kCompanionHeaderBytes> header{};
  std::vector<u8> payload;
  std::string error;
  // Until the commit finishes the job: the unpacked game and the packer,
  // and whether the digests and header are still to be filled.
  std::vector<u8> unpacked;
  decltype(&ov_salvar_empacotar) pack = nullptr;
  std::shared_ptr<SpareSaveBuffers> spare;  // where the unpacked game's buffer goes once packed
  bool digests_pending = false;
};

// Begins a save of the running game at `path`: 16 when saving is not
// possible now (the reason in the session's error text), else the capture's
// code; 0 with the job in `job`.
int live_save_begin(LiveSession* session, const char* path, SaveJob** job);
// Writes the job's companion, then its saved game, durably; 0, 1 without a
// job, 15 with the reason in the job's error text. Touches only the job and
// its folder: once the game is written, the companions killed saves left in
// the folder for games that never came go. It never waits for the save
// folder: while another program holds it (by any name that leads to it),
// FolderHeld (18) with the reason, nothing written, and the job may be
// committed again.
int live_save_commit(SaveJob* job);
// Copies the job's error text; its length (0 without a job).
std::size_t live_save_job_error(const SaveJob* job, char* buffer, std::size_t size);
void live_save_job_free(SaveJob* job);
// Begin, commit and free in one call; the job's error text goes to the
// session's.
int live_save(LiveSession* session, const char* path);
// The stage-start autosave with the presentation of the stage's start,
// captured into a job to commit as live_save_begin's (its code, 1 without a
// session, path or job), or captured and committed in one call.
int live_autosave_begin(LiveSession* session, const char* path, SaveJob** job);
int live_autosave(LiveSession* session, const char* path);
// Copies the session's error text; its length.
std::size_t live_save_error(const LiveSession* session, char* buffer, std::size_t size);
// Loads the saved game at `path` with its companion into the session; 0, or
// a code with the reason in the session's error text (the session keeps its
// world).
int live_load(LiveSession* session, const char* path);

// Serves request 13 of the save list over the pause menu: the paused game
// saved at `path` with the picture it was paused on (its result in
// `result`), then the game resumed. With `job`, the save is a job the caller
// commits; without, it is committed at once. Returns the resume's code; 1
// without the paused presentation, nothing changed.
int live_shell_save_slot(LiveSession* session, const char* path, int* result);
int live_shell_save_slot_begin(LiveSession* session, const char* path, int* result, SaveJob** job);

// The companion's name for a saved game at `path` with digest `game_sha`.
std::string companion_path(const std::string& path, const std::array<u8, 32>& game_sha);

}  // namespace ov_bridge
