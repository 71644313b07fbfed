// The event movies of a stage: the table of the short movies EVENTS.INI
// names for stage events, declared to each world the session plays, and the
// calls the application makes while it plays one (which movie the world
// wants, its name, and that it has ended).
#pragma once

#include "bridge/live_session.hpp"

namespace ov_bridge {

// The most distinct movie names a table holds.
inline constexpr u32 kEventMovieLimit = 256;
// The folder of the event movies, in the data root of an installation.
inline constexpr const char* kEventMovieFolder = "EVENTS";

// Reads EVENTS.INI from `data_dir` and lists the movies its [EVENEMENT]
// section names, upper-case and sorted by byte order, each with the first
// 128 bytes of "<events_dir>/<NAME>.FLC" as its header when the file holds
// that many. Fills up to `capacity` entries of `table` (may be null) and
// always reports the count. 0; 1 for bad arguments or a bad name in the
// file; 6 when the table does not fit (with no table: when there is a movie);
// 15 without EVENTS.INI.
int live_event_flc_table(const char* data_dir, const char* events_dir, OvEventFlcEntry* table, u32 capacity,
                         u32* count);
// The name of movie `index` of the session's table (16 bytes, NUL-padded);
// 1 for bad arguments, a size below 16 or an index past the table.
int live_event_flc_name(LiveSession* session, u32 index, char* out, u32 size);
// Whether the bridge serves event movies: 1.
int live_event_flc_supported();
// The world's event movie state (32 bytes, zeroed first); all zero without a
// world or while a front-end screen is open. 1 for null arguments.
int live_event_flc_state(LiveSession* session, OvEventFlcState* out);
// Tells the world its event movie has ended; 1 without a world.
int live_event_flc_finish(LiveSession* session);

// Declares the session's event movie table to its world, once per world:
// nothing without a world, when the world already holds a table (a loaded
// game) or when EVENTS.INI names no movie. On failure the session's error
// text names the problem and the code is returned.
int live_event_flc_declare(LiveSession& session);

}  // namespace ov_bridge
