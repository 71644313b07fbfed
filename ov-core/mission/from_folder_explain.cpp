// The error of a start from an installation folder told in words: each file
// the start read is checked alone against its layout, in the order the start
// reads them, and the first fault names the file, what is wrong and where.
#include <cstdio>
#include <string>

#include "data/rule_file.hpp"
#include "data/text.hpp"
#include "mission/from_folder.hpp"
#include "mission/mission_aux.hpp"
#include "mission/mission_load.hpp"
#include "mission/type_tables.hpp"
#include "state/memory_map.hpp"

namespace ov_core::from_folder {

using game_files::Error;
using game_files::Files;
using game_files::join;
using game_files::kInstallFiles;
using game_files::kInstallFolder;
using game_files::kMonstreIni;
using game_files::kStageFolder;
using game_files::kTextesTxt;

namespace {

using Fault = std::optional<std::string>;

// The longest result is "0x", 16 digits and the closing NUL, 19 bytes in all, so the buffer holds
// a full u64.
std::string hex(u64 value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string bytes_long(std::size_t n) { return "the file is " + std::to_string(n) + " bytes long"; }

// Compares only the start of the name, so "InitEntrerMonstre" matches both "InitEntrerMonstre
// group type" and "InitEntrerMonstre unit type". An error of another kind gives false whatever its
// name.
bool named(const EngineError& e, std::string_view prefix) {
  return e.kind() == EngineError::Kind::UnportedCallee && e.name().starts_with(prefix);
}

// --- The executable --------------------------------------------------------------------

Fault executable_fault(ByteView exe) {
  // Builds the start-up image again from the executable alone, so the tests below read this call's
  // own error, not the one the start stopped with.
  const auto image = mission_boot::image(exe);
  if (image) return std::nullopt;
  const EngineError& e = image.error();
  const std::size_t n = exe.size();
  if (named(e, "startup MZ image")) return std::string("no \"MZ\" signature at offset 0: not an executable");
  if (named(e, "startup PE image")) {
    // The field at 0x3c takes bytes 0x3c to 0x3f, so it is read only from a file of at least 0x40
    // bytes; a shorter file is reported with offset 0.
    const u64 pe = n >= 0x40 ? le::u32_at(exe.data() + 0x3C) : 0;
    return "no i386 \"PE\" header at offset " + hex(pe) + " (the offset stored at 0x3c)";
  }
  if (named(e, "startup PE base")) return std::string("the image base in the PE header is not 0x400000");
  if (e.kind() == EngineError::Kind::AddressOverflow) return std::string("a section reaches past the 2 MiB image");
  // Here the error's number is printed as a file offset. In explain, the number of the start's own
  // IncompleteField error is compared with memory addresses, so the two must not be mixed.
  if (e.kind() == EngineError::Kind::IncompleteField) {
    return "the file ends before the field at offset " + hex(e.number()) + "; " + bytes_long(n);
  }
  return "not a usable executable (" + e.display() + ")";
}

// --- The rule and symbol files ---------------------------------------------------------------

struct FileFault {
  // rule_fault checks two files together, so its result has to say which one is wrong; explain
  // uses the index to pick the file name.
  std::size_t file;  // index into Files::files
  std::string what;
};

std::optional<FileFault> rule_fault(ByteView rul, ByteView sbl) {
  // These are the positions of OSTVAR.RUL and OSTVAR.SBL in kInstallFiles and must change with
  // that array.
  constexpr std::size_t kRul = 2;
  constexpr std::size_t kSbl = 3;
  const std::size_t n = rul.size();
  const auto rule = [](std::string what) { return FileFault{kRul, std::move(what)}; };
  if (n < 4 || std::string_view(reinterpret_cast<const char*>(rul.data()), 4) != "RULE") {
    return rule("no \"RULE\" signature at offset 0: not a rule file");
  }
  if (n < 16) return rule("the file ends inside its 16-byte head; " + bytes_long(n));
  // The head holds the size of the names block at 8, the rule count at 12 and the entry word count
  // at 14.
  const u32 names_size = le::u32_at(rul.data() + 8);
  const u32 rules = le::u16_at(rul.data() + 12);
  const u32 entries = le::u16_at(rul.data() + 14);
  if (rules < 4 || rules > 1200) {
    return rule("offset 0xc: " + std::to_string(rules) + " rules; a rule file holds 4 to 1200");
  }
  if (entries > 64) {
    return rule("offset 0xe: " + std::to_string(entries) + " entry words; a rule file holds at most 64");
  }
  // The 20-byte records follow the head, then the 2-byte entry words, then the names. With 4 rules
  // and 2 entry words the records end at 16 + 80 = 96 and the entry words at 100, where the names
  // begin.
  const u64 records_end = 16 + u64{20} * rules;
  const u64 entries_end = records_end + u64{2} * entries;
  if (n < records_end) {
    return rule("the " + std::to_string(rules) + " rule records from offset 0x10 end at offset " + hex(records_end) +
                ", past the end; " + bytes_long(n));
  }
  if (n < entries_end) {
    return rule("the entry table at offset " + hex(records_end) + " ends at offset " + hex(entries_end) +
                ", past the end; " + bytes_long(n));
  }
  // The test above has shown that n is at least entries_end. Without it this unsigned subtraction
  // could wrap to a huge number and let a short file pass.
  if (n - entries_end < names_size) {
    return rule("the names block of " + std::to_string(names_size) + " bytes at offset " + hex(entries_end) +
                " runs past the end; " + bytes_long(n));
  }
  // The symbols.
  const auto symbols = rule_file::read_symbols(sbl);
  if (!symbols) {
    const u32 at = symbols.error().number();
    return FileFault{kSbl, "the symbol list breaks at offset " + hex(at) +
                               ": an entry, or the name it points to, lies past the end, or the end entry "
                               "0xffffffff is missing; " +
                               bytes_long(sbl.size())};
  }
  // The symbol keys looked up here end in a space, which is why the loop below adds one to each
  // routine name.
  if (symbols->find("_debugGetPC ") == symbols->end()) {
    return FileFault{kSbl, "no symbol \"_debugGetPC \", from which the routines are placed"};
  }
  // Every named routine.
  const ByteView names = rul.subspan(static_cast<std::size_t>(entries_end), names_size);
  // Rules 0 to 3 are passed over, so their fields are not checked against the symbols.
  for (u32 i = 4; i < rules; ++i) {
    const std::size_t at = 16 + 20 * std::size_t{i};
    const u32 field = le::u32_at(rul.data() + at);
    // The top bit marks a field that names a routine; the low 31 bits are the offset in the names
    // block, so 0x80000005 means offset 5.
    if ((field & 0x80000000u) == 0) continue;
    const u32 k = field & 0x7FFFFFFFu;
    // If k already lies past the block, the scan does not start and end stays at k; without a
    // closing NUL, end stops at the size of the block. Both cases are caught below before a name
    // is built.
    std::size_t end = k;
    while (end < names.size() && names[end] != 0) ++end;
    if (k >= names.size() || end >= names.size()) {
      return rule("rule " + std::to_string(i) + " at offset " + hex(at) + " names offset " + hex(k) +
                  ", outside the names block or without its closing NUL");
    }
    const std::string name(reinterpret_cast<const char*>(names.data()) + k, end - k);
    // The name "NULL" needs no symbol. A missing symbol is charged to the symbol file, although
    // the offset in the message belongs to the rule file.
    if (name != "NULL" && symbols->find(name + " ") == symbols->end()) {
      return FileFault{kSbl, "no symbol \"" + name + "\", the routine that rule " + std::to_string(i) +
                                 " of OSTVAR.RUL (at offset " + hex(at) + ") names"};
    }
  }
  return std::nullopt;
}

// --- The palette picture ---------------------------------------------------------------

Fault picture_fault(ByteView pie) {
  const std::size_t n = pie.size();
  if (n < 3 || pie[0] != 'P' || pie[1] != 'i' || pie[2] != 'e') {
    return std::string("no \"Pie\" signature at offset 0: not a picture");
  }
  // The colour count takes bytes 7 and 8, so the file must have at least 9 bytes before it is
  // read.
  if (n <= 8) return "the file ends before the colour count at offset 0x7; " + bytes_long(n);
  if (le::u16_at(pie.data() + 7) != 256) {
    return "offset 0x7: " + std::to_string(le::u16_at(pie.data() + 7)) + " colours; the palette needs 256";
  }
  // 256 colours of 3 bytes make 768, so a picture needs at least 777 bytes to pass.
  if (n < 9 + 768) return "the 768-byte palette at offset 0x9 runs past the end; " + bytes_long(n);
  return std::nullopt;
}

// --- The initialisation file -------------------------------------------------------------

// The first DEGAT line whose list is not 27 damage numbers.
Fault damage_fault(ByteView ini) {
  const std::string_view text(reinterpret_cast<const char*>(ini.data()), ini.size());
  std::size_t line_number = 0;
  std::size_t at = 0;
  std::string section;
  bool mine = false;
  while (at < text.size()) {
    // For a last line without a line end, find gives npos and min turns it into the text length;
    // at then lies past the end and the loop stops.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++line_number;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    // What follows the bracket is dropped: in "[MINE] x" the "]" is at 5, so four characters from
    // 1 give "MINE".
    if (line.starts_with("[") && line.find(']') != std::string_view::npos) {
      section = std::string(line.substr(1, line.find(']') - 1));
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string key(line.substr(0, equals));
    while (!key.empty() && key.back() == ' ') key.pop_back();
    // The key is folded to upper case, so "Degat" is found too; the section keeps its spelling for
    // the messages.
    for (char& c : key) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (key != "DEGAT") continue;
    // Set before the list is read. A bad list returns from inside the loop, so after the loop a
    // true value means that the mine list passed.
    mine = mine || section == "MINE" || section == "mine";
    std::string_view list = line.substr(equals + 1);
    // Quotes go only as a matching pair; the size test keeps a lone quote from counting as both
    // ends.
    if (list.size() >= 2 && (list.front() == '"' || list.front() == '\'') && list.back() == list.front()) {
      list = list.substr(1, list.size() - 2);
    }
    u32 items = 0;
    for (;;) {
      const std::size_t comma = list.find(',');
      // When no comma is left, the item is the whole rest. An empty item is no number: "5," is
      // reported at item 2.
      std::string_view item = list.substr(0, comma);
      while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
      while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
      // One sign is dropped, so "-5" passes and "--5" does not.
      if (!item.empty() && (item.front() == '-' || item.front() == '+')) item.remove_prefix(1);
      bool number = !item.empty();
      for (const char c : item) number = number && c >= '0' && c <= '9';
      if (!number) {
        return "line " + std::to_string(line_number) + ": item " + std::to_string(items + 1) +
               " of the DEGAT list of [" + section + "] is no number";
      }
      // Counting stops at the 27th number, so later items are not looked at. The list "1,2" leaves
      // the loop with items at 2 and is reported as too short.
      if (++items == type_tables::kDamageListCount || comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
    if (items < type_tables::kDamageListCount) {
      return "line " + std::to_string(line_number) + ": the DEGAT list of [" + section + "] holds " +
             std::to_string(items) + " damage values; it needs 27";
    }
  }
  if (!mine) return std::string("no DEGAT list of 27 damage values in the section [MINE]");
  // No path here returns an empty fault, even for a complete file, so explain must call this
  // function only for an error that already points at a damage list.
  return std::string("a section of a unit or structure type has no DEGAT list of 27 damage values");
}

// --- The text file -----------------------------------------------------------------------

Fault text_fault(ByteView file, const EngineError& e, ByteView exe) {
  std::size_t length = file.size();
  // The first 0x1A byte ends the text. If it comes before the line end of the last message, that
  // message is reported as having none.
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] == 0x1A) {
      length = i;
      break;
    }
  }
  const std::string_view text(reinterpret_cast<const char*>(file.data()), length);
  bool found = false;
  std::size_t line_number = 0;
  std::size_t messages = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t newline = text.find('\n', at);
    const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!found) {
      // The lines before the section are passed over, and its header line is not counted as a
      // message.
      found = line.starts_with("[FRANCAIS");
      continue;
    }
    // Lines that start with "/" are neither measured nor counted, and the next "[" ends the
    // section.
    if (line.starts_with("/")) continue;
    if (line.starts_with("[")) break;
    // The length is taken after a closing '\r' has been removed, so 254 bytes and "\r\n" pass
    // while 255 do not.
    if (line.size() >= 255) {
      return "line " + std::to_string(line_number) + ": a message of " + std::to_string(line.size()) +
             " bytes; at most 254 fit";
    }
    if (newline == std::string_view::npos) {
      return "line " + std::to_string(line_number) + ": the last message has no line end";
    }
    // An empty line gets here too and counts as a message.
    ++messages;
  }
  if (!found) return std::string("no [FRANCAIS] section, which holds the messages of this edition");
  if (named(e, "InitTextLangue: native text allocation exhausted")) {
    // The capacity is read from the image built from the executable; if the image or the word
    // cannot be had, the message shows 0.
    const auto image = mission_boot::image(exe);
    const auto capacity = image ? image->u16(memory_map::kMessageCount) : Result<u16>(u16{0});
    return std::to_string(messages) + " messages in the [FRANCAIS] section; the game's table holds " +
           std::to_string(capacity ? *capacity : 0);
  }
  return std::nullopt;
}

// --- The stage file ----------------------------------------------------------------------

// Walks the stage file's blocks as the loader reads them; the first fault.
Fault stage_fault(ByteView s) {
  const u64 n = s.size();
  u64 at = 0x50030;
  // The start passed in is the offset of the block or entry that is cut short, not the offset
  // where the file ends.
  const auto ends = [&](const std::string& block, u64 start) {
    return "the file ends inside the " + block + " at offset " + hex(start) + "; " + bytes_long(s.size());
  };
  if (n < at + 4) return ends("map layers and the start block (they end at 0x50034)", 0);
  // This read has no bound check of its own, so a length test must come before each use.
  const auto word = [&](u64 o) { return static_cast<u32>(le::u16_at(s.data() + o)); };
  // Structures.
  {
    const u32 count = word(at);
    const u32 size = word(at + 2);
    if (size != mission_load::kStructureEntrySize) {
      return "offset 0x50032: structure entry size " + std::to_string(size) + "; it must be 204";
    }
    at += 4;
    // One structure takes 206 bytes: a 2-byte slot word and the 204-byte entry.
    for (u32 i = 0; i < count; ++i, at += 206) {
      if (n < at + 206) return ends("structure block (structure " + std::to_string(i) + ")", at);
      if (word(at) >= mission_load::kMaxStageStructures) {
        return "offset " + hex(at) + ": structure slot " + std::to_string(word(at)) + "; slots are 0 to 999";
      }
    }
  }
  // Units.
  {
    if (n < at + 4) return ends("unit block head", at);
    const u32 count = word(at);
    const u32 size = word(at + 2);
    // A wrong count or size ends the walk here, because the offset of each later block is derived
    // from them.
    if (count > mission_load::kMaxStageUnits || size != mission_load::kUnitEntrySize) {
      return "offset " + hex(at) + ": " + std::to_string(count) + " units of " + std::to_string(size) +
             " bytes; at most 800 units of 784 bytes";
    }
    at += 4;
    for (u32 i = 0; i < count; ++i, at += 786) {
      if (n < at + 786) return ends("unit block (unit " + std::to_string(i) + ")", at);
      if (word(at) >= 800)
        return "offset " + hex(at) + ": unit slot " + std::to_string(word(at)) + "; slots are 0 to 799";
      // The type is the second byte of the 784-byte entry, which starts after the 2-byte slot
      // word.
      if (s[at + 3] >= 26) {
        return "offset " + hex(at + 3) + ": unit type " + std::to_string(s[at + 3]) + "; types are 0 to 25";
      }
    }
  }
  // The counted blocks: {name, head bytes, count limit, fixed entry size (0: any), entry size when fixed}.
  struct Block {
    const char* name;
    bool sized;  // a head of count and entry size
    u32 max;
    u32 entry;  // the entry size a plain block has, or the size a sized one must have (0: any)
  };
  // The rows stand in the order in which mission_aux::load reads the blocks. Each block starts
  // where the one before it ended, so a changed order would misplace those that follow. A ghost
  // entry is a 2-byte cell and a 4-byte mask, 6 bytes.
  const Block blocks[] = {{"mine block", false, mission_aux::kMineCount, 4},
                          {"attack block", true, mission_aux::kAttackCount, mission_aux::kAttackEntrySize},
                          {"ghost block", false, mission_aux::kGhostMax, 6},
                          {"influence block", true, 0xFFFF, 0},
                          {"end-of-mission block", true, mission_aux::kMissionEndCount, mission_aux::kMissionEndSize}};
  for (const Block& b : blocks) {
    // A block without a stored entry size has only the count in its head, and its size comes from
    // the table above.
    const u64 head = b.sized ? 4 : 2;
    if (n < at + head) return ends(std::string(b.name) + " head", at);
    const u32 count = word(at);
    const u32 size = b.sized ? word(at + 2) : b.entry;
    if (count > b.max || (b.sized && b.entry != 0 && size != b.entry)) {
      return "offset " + hex(at) + ": the " + b.name + " holds " + std::to_string(count) + " entries of " +
             std::to_string(size) + " bytes; at most " + std::to_string(b.max) +
             (b.entry != 0 ? " of " + std::to_string(b.entry) + " bytes" : std::string());
    }
    // Frames are placed 10 bytes apart, so the last one ends at 10 * (count - 1) + size: 400
    // frames of 10 bytes end at 4000 and fit, 401 end at 4010. The test for count > 0 keeps count
    // - 1 from wrapping.
    if (b.entry == 0 && count > 0 && 10 * u64{count - 1} + size > 4000) {
      return "offset " + hex(at) + ": " + std::to_string(count) + " influence frames of " + std::to_string(size) +
             " bytes reach past the 4000-byte table";
    }
    if (n < at + head + u64{count} * size) return ends(b.name, at);
    at += head + u64{count} * size;
  }
  // The loader skips 16 bytes, then reads 400 entries of 3 bytes, which make 1200.
  if (n < at + 16 + 1200) return ends("400-entry table", at);
  at += 16 + 1200;
  if (n < at + 4) return ends("monster entry head", at);
  const u32 count = word(at);
  const u32 size = word(at + 2);
  // The same bound with entries 12 bytes apart: 100 entries of 12 bytes end at 1188 + 12 = 1200
  // and still fit.
  if (count > 0 && 12 * u64{count - 1} + size > mission_aux::kEntryBytes) {
    return "offset " + hex(at) + ": " + std::to_string(count) + " monster entry points of " + std::to_string(size) +
           " bytes reach past the 1200-byte table";
  }
  if (n < at + 4 + u64{count} * size) return ends("monster entry points", at);
  return std::nullopt;
}

// The names are matched by their start, so "LoadMine" covers "LoadMine count".
bool stage_error(const EngineError& e) {
  for (const std::string_view p : {"MissionLoad", "LoadEngin", "LoadMine", "IALoadAttaqueIni", "LoadBatimentGhost",
                                   "LoadCadreInfluence", "LoadFinMission", "LoadEntrerMonstre"}) {
    if (named(e, p)) return true;
  }
  return false;
}

}  // namespace

// The executable, rule, obstacle and picture checks run whatever the error is. The settings,
// monster and text files are blamed only when the error points at them, and the stage file comes
// last, once the others have raised no fault.
Error explain(const Files& files, const std::string& folder, const EngineError& error, std::string_view stage_name,
              ByteView stage) {
  const auto& f = files.files;
  // The engine error is handed on with the new text, so the cause is not lost.
  const auto in = [&](std::size_t i, const std::string& what) {
    return Error::engine_in(error, join(folder, kInstallFolder, kInstallFiles[i]) + ": " + what);
  };
  // In the order the start reads them.
  if (auto fault = executable_fault(f[0])) return in(0, *fault);
  if (auto fault = rule_fault(f[2], f[3])) return in(fault->file, fault->what);
  if (f[4].size() < 702) {
    return in(
        4, std::to_string(f[4].size()) + " bytes; the obstacle table holds one byte for each of the 702 tile numbers");
  }
  if (auto fault = picture_fault(f[6])) return in(6, *fault);
  // The number is an address here: from kArenaStart up, or from the start of structure list 11 to
  // 27 bytes past the start of list 10.
  if (named(error, "startup truncated DEGAT list") ||
      (error.kind() == EngineError::Kind::IncompleteField &&
       (error.number() >= mission_boot::kArenaStart || (error.number() >= memory_map::kStructureDamageList11 &&
                                                        error.number() < memory_map::kStructureDamageList10 + 27)))) {
    if (auto fault = damage_fault(f[1])) return in(1, *fault);
  }
  // monster_init raises this in the middle of the stage load, so it has to be caught before the
  // stage file is blamed. The engine's text is added to tell which of its checks stopped.
  if (named(error, "InitEntrerMonstre")) {
    return in(kMonstreIni, "a GROUPE list names a monster kind whose unit type the executable does not give (" +
                               error.display() + ")");
  }
  // When text_fault finds nothing, control goes on to the stage checks below.
  if (named(error, "InitTextLangue")) {
    if (auto fault = text_fault(f[kTextesTxt], error, f[0])) return in(kTextesTxt, *fault);
  }
  if (!stage_name.empty()) {
    // The installation's files are sound: the stage file is at fault.
    const std::string path = join(folder, kStageFolder, stage_name);
    if (auto fault = stage_fault(stage)) return Error::engine_in(error, path + ": " + *fault);
    // stage_fault does not look at the map size, so it is told here. The two words at 0x5001c and
    // 0x5001e end at 0x50020.
    if (named(error, "Chemin_Remap map dimensions") && stage.size() >= 0x50020) {
      return Error::engine_in(
          error, path + ": offset 0x5001c: a map of " + std::to_string(le::u16_at(stage.data() + 0x5001C)) + " x " +
                     std::to_string(le::u16_at(stage.data() + 0x5001E)) + " cells; the map holds at most 256 x 256");
    }
    if (stage_error(error) || error.kind() == EngineError::Kind::UnportedCallee) {
      return Error::engine_in(error, path + ": the loader refused its contents (" + error.display() + ")");
    }
  }
  // The last resort, when no check could name a file: the engine's own text with the folder.
  return Error::engine_in(error, "the start from " + folder + " stopped: " + error.display());
}

}  // namespace ov_core::from_folder
