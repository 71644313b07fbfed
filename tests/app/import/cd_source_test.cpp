#include "Ostvar/import/cd_source.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/bytes.hpp"
#include "media/cue_sheet.hpp"
#include "media/iso9660.hpp"
#include "testkit/iso_image.hpp"
#include "tests/app/import/import_files.hpp"

namespace cd_source_test {
namespace {

namespace fs = std::filesystem;
namespace iso = ov_media::iso9660;
namespace kit = ov_test::iso_image;
using ov_import::Error;
using Bytes = std::vector<std::uint8_t>;
using import_files::text_bytes;
using import_files::write;

const std::vector<kit::File>& small_cd() {
  static const std::vector<kit::File> files = {
      {"INSTALHD/TEXTES.TXT;1", text_bytes("textos")},
      {"INSTALHD/OSTVAR.EXE;1", Bytes(5000, 0x4D)},
      {"WORLD/SUB/MONDE01.ETA;1", text_bytes("fase")},
      {"LEIAME.;1", text_bytes("leia")},
  };
  return files;
}

class TempDir {
 public:
  TempDir()
      : path_(fs::temp_directory_path() /
              ("cd_source_test." + std::to_string(::getpid()) + "." + std::to_string(counter()++))) {
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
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
  const Case cases[] = {{kit::to_raw(plain, 24), {2352, 24}}, {kit::to_raw(plain, 16), {2352, 16}}, {plain, {2048, 0}}};
  for (const auto& c : cases) {
    auto image = iso::Image::open(iso::over(c.image));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->layout(), c.layout);
    auto exe = image->file("instalhd/ostvar.exe");
    ASSERT_TRUE(exe.has_value());
    EXPECT_EQ(*exe, Bytes(5000, 0x4D));
    EXPECT_EQ(*image->file("/WORLD//sub/monde01.eta"), text_bytes("fase"));
    EXPECT_EQ(*image->file("leiame"), text_bytes("leia"));  // the version and the trailing dot dropped
  }
}

TEST(CdImage, WhatIsNoImageOrTooShortIsUnrecognized) {
  Bytes plain = kit::build(small_cd());
  Bytes cut(plain.begin(), plain.begin() + 16 * 2048 + 100);  // the descriptor's signature, not its whole block
  const Bytes text = text_bytes("FILE \"x.bin\" BINARY\n");
  Bytes other = plain;
  std::copy_n("BEA01", 5, other.begin() + 16 * 2048 + 1);
  for (const Bytes* bytes : {static_cast<const Bytes*>(&cut), &text, static_cast<const Bytes*>(&other)}) {
    auto source = ov_import::ImageSource::over(*bytes, "X.BIN");
    ASSERT_FALSE(source.has_value());
    EXPECT_EQ(source.error(), Error::unrecognized("X.BIN"));
  }
}

TEST(CdImage, DirectoriesAndPathsThroughFilesAreMissing) {
  const Bytes plain = kit::build(small_cd());
  auto source = ov_import::ImageSource::over(plain, "CD.ISO");
  ASSERT_TRUE(source.has_value());
  for (const char* path : {"INSTALHD", "INSTALHD/OSTVAR.EXE/X", "NADA.TXT", "", "//"}) {
    auto bytes = (*source)->file(path);
    ASSERT_FALSE(bytes.has_value()) << path;
    EXPECT_EQ(bytes.error(), Error::missing(path));
  }
  EXPECT_FALSE((*source)->raw_image().has_value());  // in memory, no file to cut tracks from
}

TEST(CdImage, AnExtentLongerThanItsImageIsRefusedBeforeAnyAllocation) {
  Bytes plain = kit::build(small_cd());
  auto image = iso::Image::open(iso::over(plain));
  ASSERT_TRUE(image.has_value());
  for (const iso::Extent e : {iso::Extent{0, 0xFFFFFFFFu}, iso::Extent{0xFFFFFFFFu, 1},
                              iso::Extent{static_cast<std::uint32_t>(plain.size() / 2048), 1}}) {
    auto bytes = image->extent(e);
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error(), iso::Error::unrecognized);
  }
  // The last byte of the image is still inside.
  EXPECT_TRUE(image->extent({static_cast<std::uint32_t>(plain.size() / 2048 - 1), 2048}).has_value());
}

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
  add(record(std::string(1, '\0'), 20, 2048, 2));
  add(record(std::string(1, '\1'), 20, 2048, 2));
  add(record("ACENTO\xC9.TXT", 30, 1, 0));  // not ASCII
  add(record("", 31, 1, 0));                // nameless
  add(record("A.TXT;1", 32, 5, 0));
  dir.push_back(0);  // no further record in this sector
  dir.resize(2048, 0xEE);
  add(record("B.TXT;2", 33, 6, 0));
  add(record("a.txt.", 34, 7, 0));  // the same name again: the later one wins
  add(record("PASTA", 35, 2048, 2));
  add(record("LONGO", 36, 1, 0, 200));
  dir.resize(dir.size() - 100);  // the last record runs past the directory: the end
  const auto found = iso::entries(dir);
  const std::map<std::string, iso::Entry> expected = {
      {"A.TXT", {{34, 7}, false}}, {"B.TXT", {{33, 6}, false}}, {"PASTA", {{35, 2048}, true}}};
  EXPECT_EQ(found, expected);
}

TEST(CueSheet, TheFirstFileLineNamesTheImage) {
  struct Case {
    std::string sheet;
    std::optional<std::string> name;
  };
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
  };
  for (const auto& c : cases) EXPECT_EQ(ov_media::cue_sheet::image_name(c.sheet), c.name) << c.sheet;
}

TEST(Sources, AChoiceIsOpenedByWhatItIs) {
  TempDir dir;
  const Bytes plain = kit::build(small_cd());
  write(dir.path() / "cd.iso", plain);
  write(dir.path() / "Ostvar.bin", kit::to_raw(plain, 24));
  write(dir.path() / "jogo.CUE", text_bytes("  file \"Ostvar.bin\" BINARY\n"));
  write(dir.path() / "ausente.cue", text_bytes("FILE \"nada.bin\" BINARY\n"));
  write(dir.path() / "fora.cue", text_bytes("FILE \"../Ostvar.bin\" BINARY\n"));
  write(dir.path() / "texto.iso", text_bytes("nada"));
  write(dir.path() / "pasta/instalhd/textes.txt", text_bytes("textos"));
  write(dir.path() / "vazia/WORLD/x", text_bytes("x"));

  auto iso_source = ov_import::open_source((dir.path() / "cd.iso").string());
  ASSERT_TRUE(iso_source.has_value());
  EXPECT_EQ((*iso_source)->label(), "cd.iso");
  EXPECT_FALSE((*iso_source)->raw_image().has_value());

  auto cue = ov_import::open_source((dir.path() / "jogo.CUE").string());
  ASSERT_TRUE(cue.has_value());
  EXPECT_EQ((*cue)->label(), "Ostvar.bin");
  EXPECT_EQ((*cue)->raw_image(), (dir.path() / "Ostvar.bin").string());
  EXPECT_EQ(*(*cue)->file("WORLD/SUB/MONDE01.ETA"), text_bytes("fase"));

  auto folder = ov_import::open_source((dir.path() / "pasta").string() + "/");
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ((*folder)->label(), "pasta");
  EXPECT_FALSE((*folder)->raw_image().has_value());
  EXPECT_EQ(*(*folder)->file("INSTALHD/TEXTES.TXT"), text_bytes("textos"));
  EXPECT_EQ((*folder)->file("INSTALHD/NADA.TXT").error(), Error::missing("INSTALHD/NADA.TXT"));

  const std::pair<const char*, Error> refused[] = {
      {"ausente.cue", Error::unrecognized("nada.bin")},  {"fora.cue", Error::unrecognized("fora.cue")},
      {"texto.iso", Error::unrecognized("texto.iso")},   {"vazia", Error::unrecognized("vazia")},
      {"nao-existe", Error::unrecognized("nao-existe")},
  };
  for (const auto& [name, error] : refused) {
    auto source = ov_import::open_source((dir.path() / name).string());
    ASSERT_FALSE(source.has_value()) << name;
    EXPECT_EQ(source.error(), error) << name;
  }
}

TEST(Sources, AFolderNeverFollowsALinkOutOfItself) {
  TempDir dir;
  write(dir.path() / "fora/SEGREDO.TXT", text_bytes("segredo"));
  write(dir.path() / "cd/INSTALHD/A.TXT", text_bytes("a"));
  fs::create_directory_symlink(dir.path() / "fora", dir.path() / "cd/LIGACAO");
  auto folder = ov_import::open_source((dir.path() / "cd").string());
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ((*folder)->file("LIGACAO/SEGREDO.TXT").error(), Error::missing("LIGACAO/SEGREDO.TXT"));
  EXPECT_EQ((*folder)->file("../fora/SEGREDO.TXT").error(), Error::missing("../fora/SEGREDO.TXT"));
}

TEST(ImportErrors, MessagesAreThePlayersOwnText) {
  EXPECT_EQ(Error::unrecognized("x.iso").description(),
            "“x.iso” não parece ser o CD do Ostvar. Escolha a imagem OSTVAR_BR_.BIN (ou o arquivo .CUE ou .ISO) ou a "
            "pasta com os arquivos do CD.");
  EXPECT_EQ(Error::manifest("schema").description(),
            "O manifesto de importação deste aplicativo é inválido (schema). Baixe o aplicativo novamente.");
  EXPECT_EQ(Error::mismatch("A/B").description(),
            "O arquivo A/B do CD escolhido é diferente do CD brasileiro original (verificação SHA-256). Use a imagem "
            "original, sem modificações.");
}

}  // namespace
}  // namespace cd_source_test
