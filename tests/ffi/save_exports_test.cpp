// The save family: the size probe of saved-game bytes, loading into new
// handles with the pending inputs, the stage autosave, path arguments, and
// damaged or oversized saved games refused with their codes.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "exports.hpp"
#include "ostvar_engine.h"
#include "support/temp_dir.hpp"

namespace save_exports_test {
namespace {

using ffi_test::last_error;
using ffi_test::new_world;

// Fixture for the save calls: a world with one 64-byte block at 0x400000 and a frame input with
// its first two words set. Tests compare whole saved games byte for byte, which works because
// saving an unchanged world with the same input gives the same bytes.
class SaveExports : public ::testing::Test {
 protected:
  void SetUp() override {
    world = new_world();
    ffi_test::Blocks blocks;
    blocks.add(0x400000, std::vector<std::uint8_t>(64, 3));
    ASSERT_EQ(blocks.load(world), OV_OK);
    input.words[0] = 400;
    input.words[1] = 300;
  }
  void TearDown() override { ov_liberar_mundo(world); }

  // Saves in two calls: the first, without a buffer, fails as too small but reports the size, and
  // the second fills a buffer of just that size. It uses EXPECT and not ASSERT because a fatal
  // assertion cannot be used in a function that returns a value.
  std::vector<std::uint8_t> saved(std::uint64_t w) {
    std::uint32_t needed = 0;
    EXPECT_EQ(ov_salvar_bytes(w, &input, nullptr, 0, &needed), OV_ERRO_BUFFER_PEQUENO);
    std::vector<std::uint8_t> bytes(needed);
    EXPECT_EQ(ov_salvar_bytes(w, &input, bytes.data(), needed, &needed), OV_OK) << last_error();
    return bytes;
  }

  std::uint64_t world = 0;
  OvFrameInput input{};
};

TEST_F(SaveExports, BytesComeWithASizeProbeAndLoadIntoANewWorld) {
  std::uint32_t needed = 0;
  std::uint8_t one = 0;
  // A null destination with a capacity other than zero is an argument error, unlike the size
  // probe, which passes null with zero.
  EXPECT_EQ(ov_salvar_bytes(world, &input, nullptr, 1u << 30, &needed), OV_ERRO_ARGUMENTO);
  EXPECT_GT(needed, 64u) << "the size is written before the null destination is refused";
  EXPECT_EQ(ov_salvar_bytes(world, &input, &one, 1, &needed), OV_ERRO_BUFFER_PEQUENO);
  EXPECT_EQ(ov_salvar_bytes(world, nullptr, nullptr, 0, &needed), OV_ERRO_ARGUMENTO);

  // Three pending inputs travel with the save.
  const OvHostInput idle = ffi_test::host_input(6, 0, 0, {}, {});
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ov_entrada_enfileirar(world, 3, &idle), OV_OK);
  const std::vector<std::uint8_t> bytes = saved(world);
  std::uint64_t loaded = 0;
  OvFrameInput back{};
  ASSERT_EQ(ov_carregar_bytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &loaded, &back), OV_OK);
  // Loading makes a new world under a greater handle and leaves the one that was saved as it is.
  EXPECT_GT(loaded, world);
  EXPECT_EQ(std::memcmp(&back, &input, sizeof input), 0);
  std::uint32_t pending = 0;
  ASSERT_EQ(ov_entrada_quantidade_pendente(loaded, &pending), OV_OK);
  EXPECT_EQ(pending, 3u);
  // Comparing the second save covers the queue and the memory together, without reading either one
  // field by field.
  EXPECT_EQ(saved(loaded), bytes) << "the loaded world saves to the same bytes";
  // A replay that fails (this image has no game to step) keeps its entry.
  OvFrameInput step = back;
  // The step record is both input and output, so the test passes a copy and checks that the failed
  // step changed neither the record nor the number of queued entries.
  EXPECT_NE(ov_entrada_passo_pendente(loaded, &step), OV_OK);
  EXPECT_EQ(std::memcmp(&step, &back, sizeof step), 0);
  ASSERT_EQ(ov_entrada_quantidade_pendente(loaded, &pending), OV_OK);
  EXPECT_EQ(pending, 3u);
  ov_liberar_mundo(loaded);
}

// Splits saving in two: the world is first copied out unpacked, then packed without any world. The
// result must equal what a direct save gives.
TEST_F(SaveExports, AGameTakenUnpackedPacksElsewhereIntoTheSameSavedGame) {
  const OvHostInput idle = ffi_test::host_input(6, 0, 0, {}, {});
  ASSERT_EQ(ov_entrada_enfileirar(world, 3, &idle), OV_OK);
  std::uint32_t needed = 0;
  EXPECT_EQ(ov_salvar_desempacotado(world, &input, nullptr, 0, &needed), OV_ERRO_BUFFER_PEQUENO);
  std::vector<std::uint8_t> unpacked(needed);
  ASSERT_EQ(ov_salvar_desempacotado(world, &input, unpacked.data(), needed, &needed), OV_OK) << last_error();
  const auto length = static_cast<std::uint32_t>(unpacked.size());
  // The world goes before the packing: packing needs none.
  const std::vector<std::uint8_t> expected = saved(world);
  ov_liberar_mundo(world);
  // Zero keeps TearDown from passing on the number of the handle just released.
  world = 0;
  // Leaves room for packing that makes the data larger: for a length of 1280 the buffer is 1280 +
  // 10 + 64 = 1354 bytes.
  std::vector<std::uint8_t> packed(length + length / 128 + 64);
  ASSERT_EQ(
      ov_salvar_empacotar(unpacked.data(), length, packed.data(), static_cast<std::uint32_t>(packed.size()), &needed),
      OV_OK)
      << last_error();
  // The call has put the packed size in needed, so the spare room is cut off before the
  // comparison.
  packed.resize(needed);
  EXPECT_EQ(packed, expected);

  // Bytes that are no unpacked game are refused, whatever their size.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<std::uint8_t> longer = unpacked;
  longer.push_back(0);
  std::vector<std::uint8_t> packed_length = unpacked;
  // Alters one byte and keeps the total size, so this case cannot be refused for its length,
  // unlike the two cases that are cut short or extended.
  packed_length[24] = 1;
  const Case cases[] = {{"a packed game", expected},
                        {"cut short", std::vector<std::uint8_t>(unpacked.begin(), unpacked.begin() + 31)},
                        {"a byte more than its length says", longer},
                        {"a packed length", packed_length}};
  for (const Case& c : cases) {
    // The output is generous, 126 bytes for the 31-byte case, so a small buffer cannot be the
    // reason for the refusal.
    std::vector<std::uint8_t> out(c.bytes.size() * 2 + 64);
    EXPECT_EQ(ov_salvar_empacotar(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()), out.data(),
                                  static_cast<std::uint32_t>(out.size()), &needed),
              OV_ERRO_SALVO_INVALIDO)
        << c.what;
  }
  EXPECT_EQ(ov_salvar_empacotar(nullptr, 4, packed.data(), 4, &needed), OV_ERRO_ARGUMENTO);
}

// Each kind of damage has its own status, so a caller can tell a failed checksum, an unknown
// format and bytes that are no saved game from one another.
TEST_F(SaveExports, DamagedAndOversizedSavesAreRefusedWithTheirCodes) {
  const std::vector<std::uint8_t> bytes = saved(world);
  std::uint64_t loaded = 0;
  OvFrameInput back{};
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::uint32_t status;
  };
  std::vector<Case> cases;
  std::vector<std::uint8_t> flipped = bytes;
  // Damages the last byte only. The start of the saved game stays whole, so the checks there pass
  // and the checksum is what fails.
  flipped.back() ^= 0x40;
  cases.push_back({"a payload bit flipped", flipped, OV_ERRO_SALVO_SOMA});
  std::vector<std::uint8_t> magic = bytes;
  magic[0] = 'X';
  cases.push_back({"no saved game", magic, OV_ERRO_SALVO_INVALIDO});
  cases.push_back({"cut short", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 40), OV_ERRO_SALVO_INVALIDO});
  std::vector<std::uint8_t> format = bytes;
  format[8] = 9;
  cases.push_back({"another format", format, OV_ERRO_SALVO_VERSAO});
  for (const Case& c : cases) {
    EXPECT_EQ(ov_carregar_bytes(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()), &loaded, &back), c.status)
        << c.what << ": " << last_error();
    EXPECT_FALSE(last_error().empty());
  }
  // Past the largest saved game: refused before a byte is read.
  EXPECT_EQ(ov_carregar_bytes(bytes.data(), 167772161u, &loaded, &back), OV_ERRO_LIMITE);
  EXPECT_EQ(ov_carregar_bytes(nullptr, 4, &loaded, &back), OV_ERRO_ARGUMENTO);
}

// Paths are passed as bytes with a length, not as zero-terminated strings, and must be valid UTF-8
// without zero bytes, 1 to 32,768 bytes long.
TEST_F(SaveExports, FilesAndPathArguments) {
  ov_test::TempDir dir;
  const std::string path = dir / "jogo.ovs";
  ASSERT_EQ(ov_salvar_arquivo(world, &input, path.data(), static_cast<std::uint32_t>(path.size())), OV_OK)
      << last_error();
  std::uint64_t loaded = 0;
  OvFrameInput back{};
  ASSERT_EQ(ov_carregar_arquivo(path.data(), static_cast<std::uint32_t>(path.size()), &loaded, &back), OV_OK);
  ov_liberar_mundo(loaded);

  const std::string missing = dir / "nada.ovs";
  EXPECT_EQ(ov_carregar_arquivo(missing.data(), static_cast<std::uint32_t>(missing.size()), &loaded, &back),
            OV_ERRO_ES);
  EXPECT_EQ(last_error(), "Io(" + missing + ": No such file or directory)");

  // What is no regular file at the name is refused in words, and left as it
  // was: a pipe, and a device where this user may make one (root).
  const std::string pipe = dir / "pipe.ovs";
  // Opening a pipe normally blocks until another process opens its other end, so the kind of file
  // has to be found out before the open or this test would hang.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(ov_salvar_arquivo(world, &input, pipe.data(), static_cast<std::uint32_t>(pipe.size())), OV_ERRO_ES);
  EXPECT_EQ(last_error(), "Io(" + pipe + ": a named pipe stands at this name; nothing written)");
  // Looks at the entry itself without following links, which shows that the pipe was not replaced
  // by a saved file.
  EXPECT_EQ(std::filesystem::symlink_status(pipe).type(), std::filesystem::file_type::fifo);
  const std::string device = dir / "null.ovs";
  // Making a device node needs privileges. Where the call fails, the device checks are skipped and
  // the test goes on.
  if (::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0) {
    EXPECT_EQ(ov_salvar_arquivo(world, &input, device.data(), static_cast<std::uint32_t>(device.size())), OV_ERRO_ES);
    EXPECT_EQ(last_error(), "Io(" + device + ": a device stands at this name; nothing written)");
    EXPECT_EQ(std::filesystem::symlink_status(device).type(), std::filesystem::file_type::character);
  }
  EXPECT_EQ(ov_carregar_arquivo(pipe.data(), static_cast<std::uint32_t>(pipe.size()), &loaded, &back), OV_ERRO_ES);
  EXPECT_EQ(last_error(), "Io(" + pipe + ": a named pipe, not a regular file; not opened)");

  // The length is given because the constructor would otherwise stop at the zero byte.
  const std::string nul("a\0b", 3);
  // 0xC3 opens a two-byte sequence and 0x28 cannot continue it, so this is not UTF-8.
  const std::string not_utf8 = "\xC3\x28";
  const std::string longest(32768, 'a');
  const std::string too_long(32769, 'a');
  EXPECT_EQ(ov_carregar_arquivo(nul.data(), 3, &loaded, &back), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_carregar_arquivo(not_utf8.data(), 2, &loaded, &back), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_carregar_arquivo(path.data(), 0, &loaded, &back), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_carregar_arquivo(too_long.data(), 32769, &loaded, &back), OV_ERRO_ARGUMENTO);
  // Only the argument code is ruled out. Which other error comes back is left to the file system,
  // which may refuse so long a name.
  EXPECT_NE(ov_carregar_arquivo(longest.data(), 32768, &loaded, &back), OV_ERRO_ARGUMENTO)
      << "32,768 bytes are a path (that names no file)";
  EXPECT_EQ(ov_salvar_arquivo(world, &input, nul.data(), 3), OV_ERRO_ARGUMENTO);
  const std::string folder = dir.str() + "/";
  EXPECT_EQ(ov_salvar_arquivo(world, &input, folder.data(), static_cast<std::uint32_t>(folder.size())),
            OV_ERRO_SALVO_INVALIDO)
      << "a path without a file name";
}

// The autosave is a snapshot belonging to one world: fixed at the moment it is taken, dropped when
// another image is loaded, and gone with the world's release.
TEST_F(SaveExports, TheAutosaveIsTheStageStartAndNeverOutlivesItsWorld) {
  std::uint32_t needed = 0;
  EXPECT_EQ(ov_autosalvar_bytes(world, nullptr, 0, &needed), OV_ERRO_SEM_AUTOSALVAR);
  EXPECT_EQ(last_error(), "NoAutosave");
  ASSERT_EQ(ov_autosalvar_inicio_fase(world, &input), OV_OK);
  ASSERT_EQ(ov_autosalvar_bytes(world, nullptr, 0, &needed), OV_ERRO_BUFFER_PEQUENO);
  std::vector<std::uint8_t> autosave(needed);
  ASSERT_EQ(ov_autosalvar_bytes(world, autosave.data(), needed, &needed), OV_OK);
  EXPECT_EQ(autosave, saved(world));
  // Later changes do not reach it.
  ffi_test::Blocks other;
  other.add(0x500000, {1, 2, 3});
  OvRegistradores registers{};
  registers.words[0] = 0x400000;
  registers.words[3] = 42;
  // The routine gets the address of the fixture's block. The comparison with a fresh save further
  // down proves that it did change the world, without which an unchanged autosave would show
  // nothing.
  ASSERT_EQ(ov_executar_rotina(world, 4, &registers), OV_OK);
  std::vector<std::uint8_t> again(needed);
  ASSERT_EQ(ov_autosalvar_bytes(world, again.data(), needed, &needed), OV_OK);
  EXPECT_EQ(again, autosave);
  EXPECT_NE(saved(world), autosave);
  // A new image drops the save session.
  ASSERT_EQ(other.load(world), OV_OK);
  EXPECT_EQ(ov_autosalvar_bytes(world, nullptr, 0, &needed), OV_ERRO_SEM_AUTOSALVAR);
  // A released world takes its session along; a new one starts with none.
  ASSERT_EQ(ov_autosalvar_inicio_fase(world, &input), OV_OK);
  ASSERT_EQ(ov_liberar_mundo(world), OV_OK);
  // The new handle replaces the released one, so the checks below and TearDown work on a live
  // world.
  world = new_world();
  EXPECT_EQ(ov_autosalvar_bytes(world, nullptr, 0, &needed), OV_ERRO_SEM_AUTOSALVAR);
  std::uint32_t pending = 9;
  ASSERT_EQ(ov_entrada_quantidade_pendente(world, &pending), OV_OK);
  EXPECT_EQ(pending, 0u);
  OvFrameInput step = input;
  ASSERT_EQ(ov_entrada_passo_pendente(world, &step), OV_OK) << "nothing pending: nothing runs";
  EXPECT_EQ(std::memcmp(&step, &input, sizeof step), 0);
}

// The queue takes 65,536 entries. The next one is refused with the limit code, not dropped without
// notice.
TEST_F(SaveExports, ThePendingQueueIsBounded) {
  const OvHostInput idle = ffi_test::host_input(6, 0, 0, {}, {});
  for (std::uint32_t i = 0; i < 65536; ++i) ASSERT_EQ(ov_entrada_enfileirar(world, 3, &idle), OV_OK) << i;
  EXPECT_EQ(ov_entrada_enfileirar(world, 3, &idle), OV_ERRO_LIMITE);
}

}  // namespace
}  // namespace save_exports_test
