/*
 * Gives the file path of a named position and leaves building the slot table to SaveLibrary.
 */
#include "Ostvar/saves/front_end_slots.hpp"

#include <filesystem>

#include "Ostvar/saves/save_library.hpp"

namespace ostvar::saves {

std::optional<std::string> named_slot_path(const std::string& folder, int position) {
  // Tested before the cast below, which would turn -1 into a very large unsigned position.
  if (position < 1 || position > kNamedPositions) return std::nullopt;
  return (std::filesystem::path(folder) / ov_bridge::position_file_name(static_cast<ov_bridge::u32>(position)))
      .string();
}

SlotTable front_end_slot_table(const std::string& folder, ov_bridge::SlotCaptionDate date) {
  return saves::SaveLibrary(folder).front_end_slot_table(date);
}

}  // namespace ostvar::saves
