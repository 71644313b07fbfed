/*
 * Checks that a CD's files read the same from a raw or plain image, through a cue sheet or from a
 * folder, and that a choice that cannot be used is refused with an error that tells the player
 * why. The image tests build a small CD in memory and read it through iso::Image or ImageSource,
 * while the Sources tests mostly write files into a TempDir and go through open_source. Limits on
 * extents and directories are checked with a storage that counts the bytes it hands out, compared
 * with the count just after opening. Directory records and cue sheets are also parsed on their
 * own, from hand-made bytes.
 */
#include "Ostvar/import/cd_source.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <span>

#include "common/bytes.hpp"
#include "media/cue_sheet.hpp"
#include "media/iso9660.hpp"
#include "testkit/iso_image.hpp"
#include "tests/app/import/import_files.hpp"

namespace cd_source_test {
namespace {}  // namespace
}  // namespace cd_source_test

namespace ostvar::import {
// Errors print as what the player reads.
void PrintTo(const Error& error, std::ostream* out) { *out << error.description(); }
}  // namespace ostvar::import

namespace cd_source_test {
namespace {

namespace fs = std::filesystem;
namespace iso = ov_media::iso9660;
namespace kit = ov_test::iso_image;
using ostvar::import::Error;
using Bytes = std::vector<std::uint8_t>;
using import_files::text_bytes;
using import_files::write;

// The CD most tests share, built on the first call and kept for the rest of the run. Its 5000-byte
// program needs three 2048-byte sectors (4096 bytes and 904 more), which the test of an image cut
// short relies on. The names carry the version suffix and trailing dot that lookups have to
// ignore.
const std::vector<kit::File>& small_cd() {
  static const std::vector<kit::File> files = {
      {"INSTALHD/TEXTES.TXT;1", text_bytes("textos")},
      {"INSTALHD/OSTVAR.EXE;1", Bytes(5000, 0x4D)},
      {"WORLD/SUB/MONDE01.ETA;1", text_bytes("fase")},
      {"LEIAME.;1", text_bytes("leia")},
  };
  return files;
}

// A folder of its own for a test, removed with the object. Copying is disabled because two owners
// would remove the same folder.
class TempDir {
 public:
  // The process id separates concurrent runs and the counter separates folders made within one
  // run.
  TempDir()
      : path_(fs::temp_directory_path() /
              ("cd_source_test." + std::to_string(::getpid()) + "." + std::to_string(counter()++))) {
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // The overload with an error code does not throw on a failed removal, which matters in a
    // destructor: an exception leaving it would end the test program.
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  fs::path path_;
};

TEST(CdImage, EachSectorLayoutIsRecognisedAndReadsTheSameFiles) {
  const Bytes plain = kit::build(small_cd());
  struct Case {
    Bytes image;
    iso::Layout layout;
  };
  // The layout pairs are the sector size and where the 2048 data bytes begin in it: 24 or 16 bytes
  // into a raw 2352-byte sector, or at the start of a plain one.
  const Case cases[] = {{kit::to_raw(plain, 24), {2352, 24}}, {kit::to_raw(plain, 16), {2352, 16}}, {plain, {2048, 0}}};
  for (const auto& c : cases) {
    auto image = iso::Image::open(iso::over(c.image));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->layout(), c.layout);
    auto exe = image->file("instalhd/ostvar.exe");
    ASSERT_TRUE(exe.has_value());
    EXPECT_EQ(*exe, Bytes(5000, 0x4D));
    // Empty parts of a path, from the leading and the doubled slash, are ignored, and letter case
    // does not matter.
    EXPECT_EQ(*image->file("/WORLD//sub/monde01.eta"), text_bytes("fase"));
    EXPECT_EQ(*image->file("leiame"), text_bytes("leia"));  // the version and the trailing dot dropped
  }
}

TEST(CdImage, WhatIsNoImageOrTooShortIsUnrecognized) {
  Bytes plain = kit::build(small_cd());
  // The volume descriptor is in sector 16, so this keeps 16 × 2048 + 100 = 32868 bytes: enough to
  // see the signature, too few to read the block.
  Bytes cut(plain.begin(), plain.begin() + 16 * 2048 + 100);  // the descriptor's signature, not its whole block
  const Bytes text = text_bytes("FILE \"x.bin\" BINARY\n");
  Bytes other = plain;
  // The five-letter identifier follows the descriptor's type byte. Replacing it leaves an image of
  // full length that is not ISO 9660.
  std::copy_n("BEA01", 5, other.begin() + 16 * 2048 + 1);
  // The casts give the three pointers one type, without which the braced list could not be
  // deduced: the text is const and the other two are not.
  for (const Bytes* bytes : {static_cast<const Bytes*>(&cut), &text, static_cast<const Bytes*>(&other)}) {
    auto source = ostvar::import::ImageSource::over(*bytes, "X.BIN");
    ASSERT_FALSE(source.has_value());
    EXPECT_EQ(source.error(), Error::unrecognized("X.BIN"));
  }
}

TEST(CdImage, DirectoriesAndPathsThroughFilesAreMissing) {
  const Bytes plain = kit::build(small_cd());
  auto source = ostvar::import::ImageSource::over(plain, "CD.ISO");
  ASSERT_TRUE(source.has_value());
  // A folder, a path that goes on below a file, an absent name and two paths with no parts at all
  // get the same answer, with the path repeated as it was asked for.
  for (const char* path : {"INSTALHD", "INSTALHD/OSTVAR.EXE/X", "NADA.TXT", "", "//"}) {
    auto bytes = (*source)->file(path);
    ASSERT_FALSE(bytes.has_value()) << path;
    EXPECT_EQ(bytes.error(), Error::missing(path));
  }
  EXPECT_FALSE((*source)->raw_image().has_value());  // in memory, no file to cut tracks from
}

// An image's bytes followed by zeros up to `size`, counting what is read.
class PaddedStorage final : public iso::Storage {
 public:
  // The counter is held by reference because the image takes ownership of the storage. The test
  // keeps the variable and must let it outlive the image.
  PaddedStorage(Bytes bytes, std::uint64_t size, std::uint64_t& read)
      : bytes_(std::move(bytes)), size_(size), read_(read) {}
  std::uint64_t size() const override { return size_; }
  bool read(std::uint64_t offset, std::uint8_t* into, std::size_t n) override {
    // Comparing n with what is left after the offset avoids adding the two, which could wrap
    // around for a huge offset. A range refused here is not counted.
    if (offset > size_ || n > size_ - offset) return false;
    read_ += n;
    // Zeros are made up past the real bytes, so an image of several gigabytes can be declared
    // without allocating it.
    for (std::size_t i = 0; i < n; ++i) into[i] = offset + i < bytes_.size() ? bytes_[offset + i] : 0;
    return true;
  }

 private:
  Bytes bytes_;
  std::uint64_t size_;
  std::uint64_t& read_;
};

TEST(CdImage, AnExtentPastTheImagesEndIsRefusedBeforeAnyRead) {
  Bytes plain = kit::build(small_cd());
  const std::uint64_t size = plain.size();
  std::uint64_t read = 0;
  auto image = iso::Image::open(std::make_unique<PaddedStorage>(plain, size, read));
  ASSERT_TRUE(image.has_value());
  // Opening reads from the storage too, so later counts are compared with this value and not with
  // zero.
  const std::uint64_t opened = read;
  const auto sectors = static_cast<std::uint32_t>(size / 2048);
  // In order: a length far beyond the image, a start far beyond it, the first sector after the
  // end, and one byte too many from the last sector. The second starts at 0xFFFFFFFF × 2048, which
  // needs 64-bit arithmetic; in 32 bits it would wrap around.
  for (const iso::Extent e : {iso::Extent{0, 0xFFFFFFFFu}, iso::Extent{0xFFFFFFFFu, 1}, iso::Extent{sectors, 1},
                              iso::Extent{sectors - 1, 2049}}) {
    auto bytes = image->extent(e);
    ASSERT_FALSE(bytes.has_value()) << e.lba << " " << e.length;
    EXPECT_EQ(bytes.error(), iso::Error::unrecognized);
    // Streaming has to refuse the same extents as reading whole.
    const auto streamed = image->stream(e, [](std::span<const std::uint8_t>) {});
    EXPECT_FALSE(streamed.has_value()) << e.lba << " " << e.length;
  }
  EXPECT_EQ(read, opened) << "bytes read for an extent past the image's end";
  // The last byte of the image is still inside.
  EXPECT_TRUE(image->extent({sectors - 1, 2048}).has_value());
}

TEST(CdImage, ADirectoryLargerThanADirectoryCanBeIsRefusedBeforeAnyRead) {
  // The root declared 0xFFFFF800 bytes long, in an image large enough to hold it.
  Bytes plain = kit::build(small_cd());
  // The root's directory record begins at byte 156 of the descriptor and its little-endian length
  // is 10 bytes into the record, hence 166.
  ov_common::le::put_u32(plain.data() + 16 * 2048 + 166, 0xFFFFF800u);
  std::uint64_t read = 0;
  // At 8 GiB the image does contain the nearly 4 GiB the root claims, so the check against the
  // image's end cannot be what refuses it. Opening still succeeds; the refusal comes with the
  // first lookup.
  auto image = iso::Image::open(std::make_unique<PaddedStorage>(plain, std::uint64_t{8} << 30, read));
  ASSERT_TRUE(image.has_value());
  const std::uint64_t opened = read;
  auto file = image->file("INSTALHD/TEXTES.TXT");
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error(), iso::Error::unrecognized);
  EXPECT_EQ(read, opened) << "bytes read for a directory no CD holds";
  // Directories of the largest size are read, up to the bounded total.
  const std::uint32_t sectors = iso::kDirectoryLimit / 2048;
  // How many directories of the largest size fit in the total that may be kept.
  const auto kept = static_cast<std::uint32_t>(iso::kDirectoryCacheLimit / iso::kDirectoryLimit);
  for (std::uint32_t i = 0; i < kept; ++i) {
    // The starts are one full directory apart, so no two extents are the same and none can be
    // answered from a directory already read.
    ASSERT_TRUE(image->directory({100 + i * sectors, iso::kDirectoryLimit}).has_value()) << i;
  }
  // The size is allowed here but the total is used up. The next line has the opposite case, a
  // single directory one byte too large.
  EXPECT_EQ(image->directory({100 + kept * sectors, iso::kDirectoryLimit}).error(), iso::Error::unrecognized);
  EXPECT_EQ(image->directory({100, iso::kDirectoryLimit + 1}).error(), iso::Error::unrecognized);
  // Exactly the accepted directories were read; the two refusals added nothing.
  EXPECT_EQ(read, opened + std::uint64_t{kept} * iso::kDirectoryLimit);
}

TEST(CdImage, EachDirectoryIsReadOnce) {
  const Bytes plain = kit::build(small_cd());
  auto image = iso::Image::open(iso::over(plain));
  ASSERT_TRUE(image.has_value());
  // Fifteen lookups in all, several through the same folders and one for a name that does not
  // exist, so a directory read again would raise the count below.
  for (int round = 0; round < 3; ++round) {
    for (const char* path : {"INSTALHD/TEXTES.TXT", "INSTALHD/OSTVAR.EXE", "WORLD/SUB/MONDE01.ETA", "LEIAME", "NADA"}) {
      (void)image->file(path);
    }
  }
  EXPECT_EQ(image->directories_read(), 4u);  // the root, INSTALHD, WORLD, WORLD/SUB
}

TEST(CdImage, AFileAboveTheLimitIsRefusedBeforeAnyRead) {
  const Bytes plain = kit::build(small_cd());
  auto image = iso::Image::open(iso::over(plain));
  ASSERT_TRUE(image.has_value());
  // The limit is inclusive: 5000 bytes are refused under a limit of 4999 and accepted under one of
  // 5000.
  EXPECT_EQ(image->file("INSTALHD/OSTVAR.EXE", 4999).error(), iso::Error::too_large);
  EXPECT_TRUE(image->file("INSTALHD/OSTVAR.EXE", 5000).has_value());
}

// Builds one ISO 9660 directory record, with numbers in their little-endian halves only and flag 2
// for a directory. Without a size it is 34 bytes plus the name. A given size has to hold the 33
// fixed bytes and the name, and stay within 255, since the length is stored in one byte.
Bytes record(const std::string& name, std::uint32_t lba, std::uint32_t length, std::uint8_t flags,
             std::size_t size = 0) {
  Bytes r(size != 0 ? size : 34 + name.size());
  r[0] = static_cast<std::uint8_t>(r.size());
  ov_common::le::put_u32(r.data() + 2, lba);
  ov_common::le::put_u32(r.data() + 10, length);
  r[25] = flags;
  r[32] = static_cast<std::uint8_t>(name.size());
  std::copy(name.begin(), name.end(), r.begin() + 33);
  return r;
}

TEST(DirectoryRecords, OddRecordsAreSkippedAndALengthZeroMovesToTheNextSector) {
  Bytes dir;
  const auto add = [&dir](const Bytes& r) { dir.insert(dir.end(), r.begin(), r.end()); };
  // The one-byte names 0 and 1 are the directory itself and its parent, and neither may show up as
  // an entry. The string is built by count because a literal starting with a zero byte would come
  // out empty.
  add(record(std::string(1, '\0'), 20, 2048, 2));
  add(record(std::string(1, '\1'), 20, 2048, 2));
  add(record("ACENTO\xC9.TXT", 30, 1, 0));  // not ASCII
  add(record("", 31, 1, 0));                // nameless
  add(record("A.TXT;1", 32, 5, 0));
  dir.push_back(0);  // no further record in this sector
  // The filler is not zero on purpose: a reader that went on byte by byte after the zero length,
  // instead of moving to offset 2048, would take 0xEE for a record's length.
  dir.resize(2048, 0xEE);
  add(record("B.TXT;2", 33, 6, 0));
  add(record("a.txt.", 34, 7, 0));  // the same name again: the later one wins
  add(record("PASTA", 35, 2048, 2));
  add(record("LONGO", 36, 1, 0, 200));
  // The last record declares 200 bytes and now has 100, so it must be dropped without reading
  // beyond the buffer.
  dir.resize(dir.size() - 100);  // the last record runs past the directory: the end
  const auto found = iso::entries(dir);
  // Names are compared without version, trailing dot or letter case, so "A.TXT;1" and "a.txt." are
  // one entry, and it holds the later extent 34 with length 7.
  const std::map<std::string, iso::Entry> expected = {
      {"A.TXT", {{34, 7}, false}}, {"B.TXT", {{33, 6}, false}}, {"PASTA", {{35, 2048}, true}}};
  EXPECT_EQ(found, expected);
}

TEST(CueSheet, TheFirstFileLineNamesTheImage) {
  struct Case {
    std::string sheet;
    std::optional<std::string> name;
  };
  // The name runs from the first quote to the last one on its line, so inner quotes stay. Bytes
  // that are not valid UTF-8 are taken as Latin-1: 0xE7 becomes C3 A7. Some literals are split
  // because a hex escape takes in all hex digits that follow, and the F of FILE is one.
  const Case cases[] = {
      {"REM x\r\n   file \"Ostvar_BR_.bin\" BINARY\r\n", "Ostvar_BR_.bin"},
      {"FILE \"a.bin\" BINARY\nFILE \"b.bin\" BINARY\n", "a.bin"},
      {"FILE a.bin BINARY\nFILE \"b.bin\" BINARY\n", std::nullopt},  // only the first FILE line counts
      {"FILE \"a.bin BINARY\n", std::nullopt},
      {"TRACK 01 MODE1/2352\n", std::nullopt},
      {"REM\x85"
       "FILE \"c\xE7.bin\"\x85",
       "c\xC3\xA7.bin"},  // next line breaks; Latin-1 into UTF-8
      {"FILE \"d \"x\" .bin\"\fTRACK", "d \"x\" .bin"},
      {"\xEF\xBB\xBF"
       "FILE \"bom.bin\" BINARY\n",
       "bom.bin"},                                                             // a UTF-8 byte-order mark
      {"FILE\t\"tab.bin\" BINARY\n", "tab.bin"},                               // a tab after FILE
      {"FILE \"\xC3\x89.bin\" BINARY\n", "\xC3\x89.bin"},                      // a UTF-8 name stays as it is
      {"\xEF\xBB\xBFREM \xE2\x80\xA8 FILE \"\xC3\xA7.bin\"", "\xC3\xA7.bin"},  // a line separator
      {"FILENAME \"x.bin\"\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ov_media::cue_sheet::image_name(c.sheet), c.name) << c.sheet;
}

TEST(Sources, AChoiceIsOpenedByWhatItIs) {
  TempDir dir;
  const Bytes plain = kit::build(small_cd());
  write(dir.path() / "cd.iso", plain);
  write(dir.path() / "Ostvar.bin", kit::to_raw(plain, 24));
  // Both the upper-case extension and the lower-case keyword have to be accepted.
  write(dir.path() / "jogo.CUE", text_bytes("  file \"Ostvar.bin\" BINARY\n"));
  write(dir.path() / "ausente.cue", text_bytes("FILE \"nada.bin\" BINARY\n"));
  // A sheet may not name an image outside its own folder; the refusal names the sheet and not the
  // path it pointed to.
  write(dir.path() / "fora.cue", text_bytes("FILE \"../Ostvar.bin\" BINARY\n"));
  write(dir.path() / "texto.iso", text_bytes("nada"));
  write(dir.path() / "pasta/instalhd/textes.txt", text_bytes("textos"));
  // A folder with some of the CD's content but no INSTALHD, the folder whose absence the message
  // reports.
  write(dir.path() / "vazia/WORLD/x", text_bytes("x"));

  auto iso_source = ostvar::import::open_source((dir.path() / "cd.iso").string());
  ASSERT_TRUE(iso_source.has_value());
  EXPECT_EQ((*iso_source)->label(), "cd.iso");
  // This image is a file on disk, yet its plain 2048-byte sectors give no raw image, unlike the
  // 2352-byte one below.
  EXPECT_FALSE((*iso_source)->raw_image().has_value());

  auto cue = ostvar::import::open_source((dir.path() / "jogo.CUE").string());
  ASSERT_TRUE(cue.has_value());
  // The label and the raw image are those of the file the sheet names, not of the sheet.
  EXPECT_EQ((*cue)->label(), "Ostvar.bin");
  EXPECT_EQ((*cue)->raw_image(), (dir.path() / "Ostvar.bin").string());
  EXPECT_EQ(*(*cue)->file("WORLD/SUB/MONDE01.ETA"), text_bytes("fase"));

  // A sheet with a byte-order mark, a tab after FILE and a UTF-8 name.
  write(dir.path() / "\xC3\x89.bin", kit::to_raw(plain, 24));
  write(dir.path() / "utf.cue", text_bytes("\xEF\xBB\xBF"
                                           "FILE\t\"\xC3\x89.bin\" BINARY\r\n"));
  auto utf = ostvar::import::open_source((dir.path() / "utf.cue").string());
  ASSERT_TRUE(utf.has_value());
  EXPECT_EQ((*utf)->label(), "\xC3\x89.bin");
  EXPECT_EQ((*utf)->raw_image(), (dir.path() / "\xC3\x89.bin").string());

  // The final slash is deliberate: a filesystem path that ends in one has an empty file name, and
  // the label must still be the folder's.
  auto folder = ostvar::import::open_source((dir.path() / "pasta").string() + "/");
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ((*folder)->label(), "pasta");
  EXPECT_FALSE((*folder)->raw_image().has_value());
  EXPECT_EQ(*(*folder)->file("INSTALHD/TEXTES.TXT"), text_bytes("textos"));
  EXPECT_EQ((*folder)->file("INSTALHD/NADA.TXT").error(), Error::missing("INSTALHD/NADA.TXT"));

  // Each refusal says which it is: nothing at the path, a folder that is not
  // the CD's, a file that is no CD image.
  const std::pair<const char*, Error> refused[] = {
      {"ausente.cue", Error::not_found((dir.path() / "nada.bin").string())},
      {"fora.cue", Error::unrecognized("fora.cue")},
      {"texto.iso", Error::unrecognized("texto.iso")},
      {"vazia", Error::not_cd_folder("vazia")},
      {"nao-existe", Error::not_found((dir.path() / "nao-existe").string())},
  };
  for (const auto& [name, error] : refused) {
    auto source = ostvar::import::open_source((dir.path() / name).string());
    ASSERT_FALSE(source.has_value()) << name;
    EXPECT_EQ(source.error(), error) << name;
  }
}

TEST(Sources, AFolderNeverFollowsALinkOutOfItself) {
  TempDir dir;
  write(dir.path() / "fora/SEGREDO.TXT", text_bytes("segredo"));
  write(dir.path() / "cd/INSTALHD/A.TXT", text_bytes("a"));
  fs::create_directory_symlink(dir.path() / "fora", dir.path() / "cd/LIGACAO");
  auto folder = ostvar::import::open_source((dir.path() / "cd").string());
  ASSERT_TRUE(folder.has_value());
  // The two ways out are answered differently: a link is reported with its name and the reason,
  // while a path with ".." counts as missing even though the file exists there.
  EXPECT_EQ((*folder)->file("LIGACAO/SEGREDO.TXT").error(),
            Error::unreadable("LIGACAO/SEGREDO.TXT", "LIGACAO é um link simbólico, que a importação não segue"));
  EXPECT_EQ((*folder)->file("../fora/SEGREDO.TXT").error(), Error::missing("../fora/SEGREDO.TXT"));
}

// A CD file that stands at its path but cannot be read says why, never that
// it was not found.
TEST(Sources, AFolderFileThatCannotBeReadSaysWhy) {
  TempDir dir;
  const fs::path cd = dir.path() / "cd";
  write(cd / "INSTALHD/A.TXT", text_bytes("a"));
  fs::create_directories(cd / "INSTALHD/PASTA.TXT");
  // Nothing writes to this pipe, so an ordinary blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo((cd / "INSTALHD/PIPE.TXT").c_str(), 0600), 0);
  // The target is a regular file in the same folder, which shows that links are refused even when
  // they do not lead outside.
  fs::create_symlink(cd / "INSTALHD/A.TXT", cd / "INSTALHD/LINK.TXT");
  write(cd / "INSTALHD/GRANDE.TXT", text_bytes(""));
  // One byte above the limit: 1073741824 + 1 = 1073741825, the two numbers in the expected
  // message.
  fs::resize_file(cd / "INSTALHD/GRANDE.TXT", ostvar::import::kCdFileLimit + 1);  // sparse: no block written
  auto folder = ostvar::import::open_source(cd.string());
  ASSERT_TRUE(folder.has_value());
  const std::pair<const char*, std::string> cases[] = {
      {"INSTALHD/PASTA.TXT", "é uma pasta, não um arquivo comum"},
      {"INSTALHD/PIPE.TXT", "é um pipe nomeado, não um arquivo comum"},
      {"INSTALHD/LINK.TXT", "INSTALHD/LINK.TXT é um link simbólico, que a importação não segue"},
      {"INSTALHD/GRANDE.TXT", "tem 1073741825 bytes; passa do limite de 1073741824 bytes de um arquivo do CD"},
  };
  for (const auto& [path, cause] : cases) {
    auto bytes = (*folder)->file(path);
    ASSERT_FALSE(bytes.has_value()) << path;
    EXPECT_EQ(bytes.error(), Error::unreadable(path, cause)) << path;
  }
  EXPECT_EQ(Error::unreadable("INSTALHD/PIPE.TXT", "é um pipe nomeado, não um arquivo comum").description(),
            "O arquivo INSTALHD/PIPE.TXT do CD escolhido não pôde ser lido: é um pipe nomeado, não um arquivo comum.");
  if (::geteuid() != 0) {  // root reads every file
    // The folder can still be cleaned up afterwards, because removing a file depends on the
    // permissions of its directory and not on its own.
    fs::permissions(cd / "INSTALHD/A.TXT", fs::perms::none);
    EXPECT_EQ((*folder)->file("INSTALHD/A.TXT").error(),
              Error::unreadable("INSTALHD/A.TXT", "sem permissão de acesso"));
  }
}

// Names alike in all but letter case give the same file whatever order the
// folder lists them in: the first in byte order, the CD's own upper case.
TEST(Sources, NamesAlikeButForLetterCaseGiveTheSameFileInAnyOrder) {
  TempDir dir;
  for (const bool upper_first : {true, false}) {
    const fs::path cd = dir.path() / (upper_first ? "a" : "b");
    for (int i = 0; i < 2; ++i) {
      // Upper case is written first when upper_first is true and second when it is false, so the
      // two folders hold the same files created in opposite order.
      const bool upper = (i == 0) == upper_first;
      write(cd / (upper ? "INSTALHD/TEXTES.TXT" : "instalhd/textes.txt"),
            text_bytes(upper ? "maiusculas" : "minusculas"));
    }
    auto folder = ostvar::import::open_source(cd.string());
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*(*folder)->file("INSTALHD/TEXTES.TXT"), text_bytes("maiusculas")) << upper_first;
    // Asking in lower case gives the upper-case file as well: the choice follows the byte order of
    // the names on disk, where I (0x49) precedes i (0x69), not the spelling asked for.
    EXPECT_EQ(*(*folder)->file("instalhd/textes.txt"), text_bytes("maiusculas")) << upper_first;
  }
}

// An image cut short names the CD file it ends in, not "not the CD".
TEST(Sources, AnImageCutShortSaysItIsIncomplete) {
  const Bytes plain = kit::build(small_cd());
  auto whole = iso::Image::open(iso::over(plain));
  ASSERT_TRUE(whole.has_value());
  const auto exe = whole->find("INSTALHD/OSTVAR.EXE");
  ASSERT_TRUE(exe.has_value());
  // Keeps the image up to the end of the program's first sector. Its directories can still be read
  // and the file is found, but two of its three sectors are gone.
  const Bytes cut(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(exe->extent.lba + 1) * 2048);
  auto image = ostvar::import::ImageSource::over(cut, "cortada.iso");
  ASSERT_TRUE(image.has_value());
  // The error carries both the image's label and the CD path, so the player learns which copy to
  // make again.
  EXPECT_EQ((*image)->file("INSTALHD/OSTVAR.EXE").error(), Error::truncated("cortada.iso", "INSTALHD/OSTVAR.EXE"));
  EXPECT_EQ(Error::truncated("cortada.iso", "INSTALHD/OSTVAR.EXE").description(),
            "A imagem “cortada.iso” termina antes do fim do arquivo INSTALHD/OSTVAR.EXE do CD: ela está incompleta "
            "(uma cópia interrompida?). Faça a imagem do CD de novo.");
}

// Compares whole messages, so a change of wording has to be made here too. The examples also fix
// where the argument goes: a label, path or folder name in curly quotes, the manifest's cause in
// parentheses.
TEST(ImportErrors, MessagesAreThePlayersOwnText) {
  EXPECT_EQ(Error::unrecognized("x.iso").description(),
            "“x.iso” não parece ser o CD do Ostvar. Escolha a imagem OSTVAR_BR_.BIN (ou o arquivo .CUE ou .ISO) ou a "
            "pasta com os arquivos do CD.");
  EXPECT_EQ(Error::manifest("schema").description(),
            "O manifesto de importação deste aplicativo é inválido (schema). Baixe o aplicativo novamente.");
  EXPECT_EQ(Error::manifest_missing("/opt/ostvar/share/ostvar/player/import-manifest.json").description(),
            "Falta o manifesto de importação do CD original: o aplicativo o procurou em "
            "/opt/ostvar/share/ostvar/player/import-manifest.json e não o encontrou. Ele não acompanha este projeto; "
            "coloque-o nesse lugar (ou indique a pasta que o contém com a variável OSTVAR_RESOURCES) e importe o CD de "
            "novo.");
  EXPECT_EQ(Error::not_found("/media/cd/OSTVAR_BR_.BIN").description(),
            "Não existe nada em “/media/cd/OSTVAR_BR_.BIN”. Verifique o caminho da imagem ou da pasta do CD.");
  EXPECT_EQ(Error::not_cd_folder("Downloads").description(),
            "A pasta “Downloads” não tem os arquivos do CD do Ostvar (falta a pasta INSTALHD). Escolha a pasta do "
            "próprio CD, ou a imagem OSTVAR_BR_.BIN, o arquivo .CUE ou a imagem .ISO.");
  EXPECT_EQ(Error::mismatch("A/B").description(),
            "O arquivo A/B do CD escolhido é diferente do CD brasileiro original (verificação SHA-256). Use a imagem "
            "original, sem modificações.");
}

}  // namespace
}  // namespace cd_source_test
