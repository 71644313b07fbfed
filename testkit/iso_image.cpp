/*
 * Lays out a small ISO 9660 volume in memory in passes that depend on one another. build hangs the
 * files on a tree of Nodes, gives the directories their sectors, then the files, and writes the
 * records last, because a record needs the address and length of what it points to. File contents
 * are not copied into the tree: the address of a File's vector serves as its key, so the caller's
 * list must stay put during the call. to_raw and cue_sheet work apart from the tree.
 */
#include "testkit/iso_image.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace ov_test::iso_image {
namespace {

constexpr std::size_t kSector = 2048;

// A little-endian copy followed by a big-endian one, as ISO 9660 stores such numbers: 0x0102
// becomes 02 01 01 02.
void both16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}
void both32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    p[7 - i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

// The maps keep names sorted, so the sizing and writing passes meet the records in the same order.
// `files` points into the caller's list and owns nothing.
struct Node {
  std::map<std::string, std::unique_ptr<Node>> folders;
  std::map<std::string, const Bytes*> files;
  std::uint32_t lba = 0;
  std::uint32_t length = 0;
};

// Rounds up: 0 bytes take no sector, 2,048 take one and 2,049 take two.
std::size_t sectors(std::size_t bytes) { return (bytes + kSector - 1) / kSector; }

Bytes record(const std::string& name, std::uint32_t lba, std::uint32_t length, bool folder) {
  // The padding byte keeps the record length even: a 7-byte name gives 40, an 8-byte name 42. The
  // length must fit the single byte r[0], which limits a name to 221 bytes.
  const std::size_t size = 33 + name.size() + (name.size() % 2 == 0 ? 1 : 0);
  Bytes r(size);
  r[0] = static_cast<std::uint8_t>(size);
  both32(r.data() + 2, lba);
  both32(r.data() + 10, length);
  r[25] = folder ? 2 : 0;
  both16(r.data() + 28, 1);
  r[32] = static_cast<std::uint8_t>(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) r[33 + i] = static_cast<std::uint8_t>(name[i]);
  return r;
}

// A directory's records, laid so that none crosses a sector boundary.
Bytes directory_bytes(const Node& node, const Node& parent) {
  // The one-byte names 0 and 1 stand for the directory itself and its parent. A plain "\0" literal
  // would give an empty string, hence the count-and-character constructor.
  std::vector<Bytes> records = {record(std::string(1, '\0'), node.lba, node.length, true),
                                record(std::string(1, '\1'), parent.lba, parent.length, true)};
  for (const auto& [name, child] : node.folders) records.push_back(record(name, child->lba, child->length, true));
  // Zeros do for address and length, since size_folders uses the total size alone and a record's
  // size depends on its name.
  for (const auto& [name, bytes] : node.files) records.push_back(record(name, 0, 0, false));
  Bytes out;
  for (const auto& r : records) {
    // With 2,040 bytes out, a 40-byte record would end at 2,079 in the next sector, so the output
    // is first padded to 2,048. One that ends exactly on the boundary stays where it is.
    if (out.size() / kSector != (out.size() + r.size() - 1) / kSector) out.resize(sectors(out.size()) * kSector);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

void size_folders(Node& node, Node& parent, std::uint32_t& next) {
  // The address may still be unset here because it does not change the size. The parent takes its
  // sectors before its children, and the root is its own parent.
  node.length = static_cast<std::uint32_t>(sectors(directory_bytes(node, parent).size()) * kSector);
  node.lba = next;
  next += static_cast<std::uint32_t>(node.length / kSector);
  for (auto& [name, child] : node.folders) size_folders(*child, node, next);
}

void place_files(Node& node, std::uint32_t& next, std::map<const Bytes*, std::uint32_t>& at) {
  for (auto& [name, bytes] : node.files) {
    at[bytes] = next;
    // An empty file still takes one sector, so no two files share an address.
    next += static_cast<std::uint32_t>(std::max<std::size_t>(1, sectors(bytes->size())));
  }
  for (auto& [name, child] : node.folders) place_files(*child, next, at);
}

void write_folders(const Node& node, const Node& parent, const std::map<const Bytes*, std::uint32_t>& at,
                   Bytes& image) {
  // Must list the same records in the same order, with the same padding rule, as directory_bytes;
  // otherwise they could outgrow the sectors that size_folders reserved.
  std::vector<Bytes> records = {record(std::string(1, '\0'), node.lba, node.length, true),
                                record(std::string(1, '\1'), parent.lba, parent.length, true)};
  for (const auto& [name, child] : node.folders) records.push_back(record(name, child->lba, child->length, true));
  for (const auto& [name, bytes] : node.files) {
    records.push_back(record(name, at.at(bytes), static_cast<std::uint32_t>(bytes->size()), false));
  }
  std::size_t pos = node.lba * kSector;
  const std::size_t start = pos;
  for (const auto& r : records) {
    if ((pos - start) / kSector != (pos - start + r.size() - 1) / kSector) pos = start + sectors(pos - start) * kSector;
    std::copy(r.begin(), r.end(), image.begin() + static_cast<std::ptrdiff_t>(pos));
    pos += r.size();
  }
  for (const auto& [name, child] : node.folders) write_folders(*child, node, at, image);
}

}  // namespace

Bytes build(const std::vector<File>& files) {
  Node root;
  for (const auto& f : files) {
    Node* node = &root;
    std::size_t at = 0;
    for (;;) {
      const std::size_t slash = f.path.find('/', at);
      if (slash == std::string::npos) {
        // A repeated path replaces the earlier pointer, and the copy loop's at.at then throws for
        // the file left out, so paths must be distinct.
        node->files[f.path.substr(at)] = &f.bytes;
        break;
      }
      auto& child = node->folders[f.path.substr(at, slash - at)];
      if (!child) child = std::make_unique<Node>();
      node = child.get();
      at = slash + 1;
    }
  }
  // Sectors 0 to 15 are the system area, 16 and 17 the two descriptors, so the root directory
  // starts at 18.
  std::uint32_t next = 18;
  size_folders(root, root, next);
  std::map<const Bytes*, std::uint32_t> at;
  place_files(root, next, at);
  Bytes image(static_cast<std::size_t>(next) * kSector);
  // The primary volume descriptor and the set terminator.
  std::uint8_t* pvd = image.data() + 16 * kSector;
  pvd[0] = 1;
  std::copy_n("CD001", 5, pvd + 1);
  pvd[6] = 1;
  both32(pvd + 80, next);  // volume space size
  both16(pvd + 128, 2048);
  // The one-byte name makes this record 34 bytes long, the room the descriptor has for it at
  // offset 156. It needs the root's address and length, so size_folders must have run.
  const Bytes root_record = record(std::string(1, '\0'), root.lba, root.length, true);
  std::copy(root_record.begin(), root_record.end(), pvd + 156);
  std::uint8_t* end = image.data() + 17 * kSector;
  end[0] = 255;
  std::copy_n("CD001", 5, end + 1);
  end[6] = 1;
  write_folders(root, root, at, image);
  for (const auto& f : files) {
    std::copy(f.bytes.begin(), f.bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at.at(&f.bytes) * kSector));
  }
  return image;
}

Bytes to_raw(const Bytes& iso, std::uint32_t data_offset) {
  const std::size_t count = sectors(iso.size());
  Bytes raw(count * 2352);
  for (std::size_t s = 0; s < count; ++s) {
    std::uint8_t* p = raw.data() + s * 2352;
    p[0] = 0;
    for (int i = 1; i <= 10; ++i) p[i] = 0xFF;
    p[11] = 0;
    // The header holds minute, second and frame in BCD, 75 frames to the second. Sector 0 is
    // 00:02:00; sector 2,000 becomes 2,150, which is 00:28:50, stored as 00 28 50 in hex.
    const std::size_t lba = s + 150;  // two seconds of lead-in
    p[12] = static_cast<std::uint8_t>(((lba / 75 / 60) / 10) << 4 | (lba / 75 / 60) % 10);
    p[13] = static_cast<std::uint8_t>(((lba / 75 % 60) / 10) << 4 | (lba / 75 % 60) % 10);
    p[14] = static_cast<std::uint8_t>(((lba % 75) / 10) << 4 | (lba % 75) % 10);
    p[15] = data_offset == 24 ? 2 : 1;
    // The last sector may be short; the rest of its user data stays zero, as do the bytes after
    // the user data in each sector.
    const std::size_t n = std::min(kSector, iso.size() - s * kSector);
    std::copy_n(iso.begin() + static_cast<std::ptrdiff_t>(s * kSector), n, p + data_offset);
  }
  return raw;
}

// Index times are minute:second:frame from the start of the file, without the two seconds that
// to_raw adds: 50:30:33 is sector 227,283 and 59:55:28 is sector 269,653.
std::string cue_sheet(const std::string& bin) {
  return "FILE \"" + bin +
         "\" BINARY\n"
         "  TRACK 01 MODE1/2352\n"
         "    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n"
         "    INDEX 01 50:30:33\n"
         "  TRACK 03 AUDIO\n"
         "    INDEX 01 59:55:28\n";
}

}  // namespace ov_test::iso_image
