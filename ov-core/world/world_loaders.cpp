// The world's share of the host inputs that become host regions of its image
// (the events text, the message table, the event-movie table) and of the
// running event movie. Each operation runs on a projection of the world and
// commits it only when it succeeds.
#include <algorithm>

#include "data/text.hpp"
#include "services/event_movies.hpp"
#include "services/message_boxes.hpp"
#include "world/world.hpp"

namespace ov_core::world {

namespace {

// Project the world; 2. run the operation on the projection; 3. replace the
// world's image with it. Any error leaves the world as it was.
template <class Operation>
Status on_projection(World& world, Operation&& operation) {
  OV_ASSIGN(memory::MemoriaJogo image, world.project());
  OV_TRY(operation(image));
  return world.replace_memory(std::move(image));
}

}  // namespace

Status World::load_events(ByteView file) {
  return on_projection(*this, [&](memory::MemoriaJogo& image) { return message_boxes::install_events(image, file); });
}

Status World::load_texts(ByteView file, u32 language) {
  // The language is a byte to the message table; a number above 255 must not
  // wrap round to a language it accepts.
  const u8 byte = static_cast<u8>(std::min<u32>(language, 0xFF));
  return on_projection(*this, [&](memory::MemoriaJogo& image) { return text::init_langue(image, file, byte); });
}

Status World::load_event_flc(std::span<const event_movies::Declared> movies) {
  return on_projection(*this, [&](memory::MemoriaJogo& image) { return event_movies::install_table(image, movies); });
}

Status World::event_finish() {
  return on_projection(*this, [](memory::MemoriaJogo& image) { return event_movies::finish(image); });
}

Result<event_movies::State> World::event_state() const {
  if (execution_mode() == 1 || execution_mode() == 2) return event_movies::state(memory());
  OV_ASSIGN(const memory::MemoriaJogo image, project());
  return event_movies::state(image);
}

}  // namespace ov_core::world
