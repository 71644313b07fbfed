/*
 * Refreshes the save-slot texts held in game memory from the host's files and reads a single text
 * back. For each slot the scan takes a file name from a pointer table in the image, tries to open
 * it, and stores a message, the name found after the header, or a generated name. The fixed-size
 * text table is the state the two public functions share, so a reader sees whatever the latest
 * scan left there.
 */
#include "frontend/save_names.hpp"

#include <string>

#include "data/text.hpp"
#include "frontend/bounded_strings.hpp"
#include "state/memory_map.hpp"

namespace ov_core::save_names {

namespace {

namespace mm = memory_map;

// A text and its NUL written at an item; it must leave room for the NUL.
Status put_text(MemoriaJogo& image, u32 at, Bytes text) {
  // A text of 31 bytes passes and fills the item exactly once its NUL is added; one of 32 would
  // spill into the next slot's item.
  if (text.size() >= kItemBytes)
    return fail(EngineError::invalid_input("save slot text over 31 bytes", static_cast<u32>(text.size())));
  text.push_back(0);
  return image.write(at, text);
}

}  // namespace

Status scan(MemoriaJogo& image, host_files::Files& files) {
  OV_ASSIGN(const Bytes mode, bounded_strings::read(image, mm::kSaveOpenMode, bounded_strings::kModeBound));
  for (u32 i = 1; i <= kSlots; ++i) {
    // Slots count from 1 here but the tables start at 0: slot 3 has its text at offset 64 and its
    // file-name pointer at offset 8.
    const u32 at = mm::kSaveSlotTexts + kItemBytes * (i - 1);
    OV_ASSIGN(const u32 name_address, image.u32(mm::kSaveFileNames + 4 * (i - 1)));
    OV_ASSIGN(const Bytes name, bounded_strings::read(image, name_address, bounded_strings::kPathBound));
    OV_ASSIGN(const bool found, files.open(name, mode));
    if (!found) {
      OV_ASSIGN(const u32 message, text::get(image, kMissingMessage));
      OV_ASSIGN(Bytes missing, bounded_strings::read(image, message, bounded_strings::kPathBound));
      OV_TRY(put_text(image, at, std::move(missing)));
      // Nothing was opened for this slot, so the close at the end of the loop is skipped.
      continue;
    }
    OV_ASSIGN(const Bytes header, files.read(4));
    if (header.size() < 4) {
      files.close();
      return unported("GameSaveScanNames short header read", kShortHeaderSite);
    }
    if (header[0] == 'S' && header[1] == 'A' && header[2] == 'V' && header[3] >= kOldestNamedVersion) {
      OV_ASSIGN(const Bytes own, files.read(kNameBytes));
      if (own.size() > kNameBytes) {
        files.close();
        return unported("GameSaveScanNames oversized name read", kOversizedNameSite);
      }
      // The name's 32 bytes, as the file holds them, with no NUL added.
      OV_TRY(image.write(at, own));
    } else {
      const std::string generated = "Sauvegarde " + std::to_string(i);
      OV_TRY(put_text(image, at, Bytes(generated.begin(), generated.end())));
    }
    files.close();
  }
  return {};
}

// Counts slots from 0, unlike the loop in the scan. A stored name may use all 32 bytes without a
// NUL, so finding none is normal and returns the full item.
Result<Bytes> item(const MemoriaJogo& image, u32 slot) {
  OV_ASSIGN(Bytes text, image.read_copy(mm::kSaveSlotTexts + kItemBytes * slot, kItemBytes));
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == 0) {
      text.resize(i);
      break;
    }
  }
  return text;
}

}  // namespace ov_core::save_names
