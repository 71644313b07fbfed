/*
 * Translates commands to their texts and back by scanning one table, so the two directions agree.
 */
#include "Ostvar/session/commands.hpp"

#include <array>
#include <utility>

namespace ostvar::session {

namespace {

constexpr std::array<std::pair<Command, std::string_view>, 6> kNames{{
    {Command::play, "live-play"},
    {Command::pause, "live-pause"},
    {Command::menu, "live-menu"},
    {Command::step, "live-step"},
    {Command::reset, "live-reset"},
    {Command::status, "live-status"},
}};

}  // namespace

std::string_view name(Command command) {
  for (const auto& [c, text] : kNames) {
    if (c == command) return text;
  }
  // Reached only by a value the table lacks, such as a new enumerator without a row.
  return {};
}

// The match is exact, so "Live-Play" gives none.
std::optional<Command> parse_command(std::string_view text) {
  for (const auto& [c, name] : kNames) {
    if (name == text) return c;
  }
  return std::nullopt;
}

}  // namespace ostvar::session
