/*
 * Loads one named file of a session's data into memory, or cuts a start image already in memory
 * into its blocks. Both report trouble as a text in `problem`, which names the file and is empty
 * on success. The blocks point into the caller's bytes and copy nothing, so that vector must
 * outlive them and must not be resized. The folder functions give directories in the form the
 * reader takes.
 */
#include "native_files.hpp"

#include "common/bytes.hpp"
#include "common/file_io.hpp"

#include <cerrno>
#include <cstring>

namespace ov_bridge::native_files {

WholeFile read_whole(const std::string& folder, const char* name) {
  WholeFile out;
  const std::string path = folder + "/" + name;
  if (path.size() > kPathLimit) {
    out.problem = std::string(name) + ": the path is longer than 4,096 characters";
    return out;
  }
  auto read = ov_common::file_io::read_regular(path, kFileLimit);
  using Status = ov_common::file_io::ReadOutcome::Status;
  switch (read.status) {
    case Status::Read:
      break;
    case Status::System:
      // Only ENOENT counts as missing, so a caller can tell an absent file from one that is there
      // but cannot be opened or read.
      out.missing = read.error == ENOENT;
      out.problem = std::string(name) +
                    (out.missing ? ": missing" : ": cannot be read (" + std::string(std::strerror(read.error)) + ")");
      return out;
    case Status::NotRegular:
      out.problem = std::string(name) + ": not a regular file but " + std::string(read.what);
      return out;
    case Status::TooLarge:
      out.problem = std::string(name) + ": larger than 134,217,728 bytes";
      return out;
  }
  if (read.bytes.empty()) {
    out.problem = std::string(name) + ": empty";
    return out;
  }
  out.ok = true;
  out.bytes = std::move(read.bytes);
  return out;
}

std::vector<Block> start_image_blocks(const std::vector<u8>& file, std::string& problem) {
  std::vector<Block> blocks;
  problem.clear();
  if (file.size() < 4) {
    problem = "s0.bin: shorter than its block count";
    return {};
  }
  const u32 count = ov_common::le::u32_at(file.data());
  if (count == 0 || count > 65536) {
    problem = "s0.bin: block count " + std::to_string(count) + " is not 1 to 65,536";
    return {};
  }
  blocks.reserve(count);
  std::size_t at = 4;
  for (u32 i = 0; i < count; ++i) {
    // `at` never passes the file's size, so this subtraction cannot wrap. With one block of length
    // 8 in a 20-byte file, `at` goes from 4 to 12, the 8 bytes left are just enough, and it ends
    // at 20.
    if (file.size() - at < 8) {
      problem = "s0.bin: block " + std::to_string(i) + " of " + std::to_string(count) + " has no header";
      return {};
    }
    const u32 address = ov_common::le::u32_at(file.data() + at);
    const u32 length = ov_common::le::u32_at(file.data() + at + 4);
    at += 8;
    if (file.size() - at < length) {
      problem =
          "s0.bin: block " + std::to_string(i) + " of " + std::to_string(count) + " runs past the end of the file";
      return {};
    }
    blocks.push_back(Block{address, length, file.data() + at});
    at += length;
  }
  return blocks;
}

namespace {
// Without the legacy layout the folder name is ignored and all three folders are the data
// directory itself.
std::string below(const LiveSession& s, const char* folder) {
  return s.legacy_data != 0 ? s.data_dir + "/" + folder : s.data_dir;
}
}  // namespace

std::string install_folder(const LiveSession& session) { return below(session, "INSTALHD"); }
std::string stage_folder(const LiveSession& session) { return below(session, "WORLD"); }
std::string asset_folder(const LiveSession& session) { return below(session, "ASSETS"); }

}  // namespace ov_bridge::native_files
