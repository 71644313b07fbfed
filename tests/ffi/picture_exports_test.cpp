// Drawing data through the exports: a started mission's game palette and its
// shadow and lighting tables read back equal the engine's (and the tables
// the legacy-data renderer takes), front-end pictures of both kinds decode
// to their pixels, and the gameplay background initialises a surface, with
// every refusal in its order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mission_fixture.hpp"
#include "render/game_hud_background.hpp"
#include "state/memory_map.hpp"
#include "testkit/render_assets_cd.hpp"

namespace picture_exports_test {
namespace {

using ffi_test::cd;
using ffi_test::host_config;
using ffi_test::last_error;
using ffi_test::on_world;
using ffi_test::start_mission;
using ov_core::world::World;
namespace mm = ov_core::memory_map;

// 800 x 600 pixels of one byte each, the smallest surface the picture exports accept; the refusal
// tests pass one byte less.
constexpr std::uint32_t kSurface = 480000;

// Built on first use and kept until the process ends, so references into it stay valid across
// tests. It derives from the shared cd(), which is why its tables and digests can be compared with
// those of a mission started from the same files.
const ov_test::RenderAssetSet& assets() {
  static const ov_test::RenderAssetSet* const set = new ov_test::RenderAssetSet(ov_test::synthetic_render_assets(cd()));
  return *set;
}

// Supplies the digests the gameplay background is checked against, so the background tests call it
// before initialising. A failed ASSERT here only leaves this helper; the calling test carries on.
void install_manifest() {
  const std::string manifest = assets().manifest();
  ASSERT_EQ(ov_instalar_manifesto_render_v1(reinterpret_cast<const std::uint8_t*>(manifest.data()),
                                            static_cast<std::uint32_t>(manifest.size())),
            OV_OK)
      << last_error();
}

// The bytes a pointer variable of the world's image points at.
std::vector<std::uint8_t> pointed(std::uint64_t w, ov_core::u32 variable, ov_core::u32 length) {
  std::vector<std::uint8_t> out;
  // Follows one indirection: the 32-bit word at the variable is an address, and the bytes are
  // copied from there. The copy is made under the registry lock, so the result stays valid
  // afterwards. A failed assertion leaves only the lambda, and the result is then empty.
  on_world(w, [&](World& x) {
    const auto image = x.render_memory();
    ASSERT_TRUE(image);
    const auto bytes = image->get().read_copy(*image->get().u32(variable), length);
    ASSERT_TRUE(bytes);
    out.assign(bytes->begin(), bytes->end());
  });
  return out;
}

TEST(WorldPictures, PaletteAndTablesReadBackEqualTheEngines) {
  const std::uint64_t w = start_mission("MONDE01.ETA", cd().monde01, host_config());
  // 32 bytes more than a palette needs, filled with a marker, so a write past byte 767 is noticed.
  std::vector<std::uint8_t> palette(800, 0xEE);
  ASSERT_EQ(ov_mundo_paleta_jogo(w, palette.data(), 800), OV_OK) << last_error();
  EXPECT_EQ(std::vector<std::uint8_t>(palette.begin(), palette.begin() + 768), pointed(w, mm::kGamePalette, 768));
  EXPECT_EQ(palette[768], 0xEE) << "768 bytes only";

  std::vector<std::uint8_t> shadow(256), lighting(256);
  ASSERT_EQ(ov_mundo_tabelas_sombra_luz(w, shadow.data(), lighting.data()), OV_OK) << last_error();
  EXPECT_EQ(shadow, pointed(w, mm::kShadeTable, 256));
  EXPECT_EQ(lighting, pointed(w, mm::kLightingTable, 256));
  // The same two tables the renderer's asset set holds (assets 7 and 8).
  EXPECT_EQ(shadow, assets().assets[7]);
  EXPECT_EQ(lighting, assets().assets[8]);
  // The two tables must differ, otherwise the comparisons above could not tell swapped outputs
  // from correct ones.
  EXPECT_NE(shadow, lighting);
  ov_liberar_mundo(w);
}

TEST(WorldPictures, Refusals) {
  const std::uint64_t w = start_mission("MONDE01.ETA", cd().monde01, host_config());
  std::vector<std::uint8_t> palette(768, 0xEE), shadow(256, 0xEE), lighting(256, 0xEE);
  // A short palette buffer gets the general argument error here, while the gameplay background
  // reports a short surface with its own code.
  EXPECT_EQ(ov_mundo_paleta_jogo(w, palette.data(), 767), OV_ERRO_ARGUMENTO) << "not BufferTooSmall";
  EXPECT_EQ(ov_mundo_paleta_jogo(w, nullptr, 768), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_mundo_paleta_jogo(999999, palette.data(), 768), OV_ERRO_HANDLE);
  EXPECT_EQ(ov_mundo_tabelas_sombra_luz(w, shadow.data(), nullptr), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_mundo_tabelas_sombra_luz(w, nullptr, lighting.data()), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_mundo_tabelas_sombra_luz(999999, shadow.data(), lighting.data()), OV_ERRO_HANDLE);
  // A world whose image has none of the game's variables.
  const std::uint64_t empty = ffi_test::new_world();
  // The handle is valid, so the failure comes from reading the image and has a different code from
  // that of an unknown world.
  EXPECT_EQ(ov_mundo_paleta_jogo(empty, palette.data(), 768), OV_ERRO_MEMORIA);
  EXPECT_EQ(ov_mundo_tabelas_sombra_luz(empty, shadow.data(), lighting.data()), OV_ERRO_MEMORIA);
  // The three buffers were passed to the refused calls above as well, so this covers all of them
  // and not just the last two.
  EXPECT_EQ(palette, std::vector<std::uint8_t>(768, 0xEE)) << "nothing written";
  EXPECT_EQ(shadow, std::vector<std::uint8_t>(256, 0xEE));
  EXPECT_EQ(lighting, std::vector<std::uint8_t>(256, 0xEE));
  ov_liberar_mundo(w);
  ov_liberar_mundo(empty);
}

TEST(ShellPicture, PieAndLzssPicturesDecodeToTheirPixels) {
  // One set of pixels is packed in both formats, so both files must decode to the same result. The
  // export takes no format argument and has to tell them apart by their contents.
  const ov_core::Bytes pixels = ov_test::background_pixels("OSTVAR", 40);
  const ov_core::Bytes pie = ov_test::pie_picture(pixels, 800, 600);
  const ov_core::Bytes lzss = ov_test::lzss_picture(pixels);
  for (const ov_core::Bytes* file : {&pie, &lzss}) {
    // 16 bytes beyond the picture stay zero unless the decoder writes too far; the first of them
    // is checked.
    std::vector<std::uint8_t> surface(kSurface + 16, 0);
    ASSERT_EQ(ov_shell_imagem_cd(file->data(), static_cast<std::uint32_t>(file->size()), surface.data(),
                                 static_cast<std::uint32_t>(surface.size())),
              OV_OK)
        << last_error();
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), surface.begin()));
    EXPECT_EQ(surface[kSurface], 0) << "480,000 bytes only";
  }
  // The CD's own pictures decode too.
  for (const ov_core::Bytes& file : assets().backgrounds) {
    std::vector<std::uint8_t> surface(kSurface);
    EXPECT_EQ(ov_shell_imagem_cd(file.data(), static_cast<std::uint32_t>(file.size()), surface.data(), kSurface), OV_OK)
        << last_error();
  }
}

TEST(ShellPicture, Refusals) {
  const ov_core::Bytes pie = assets().backgrounds[0];
  const auto n = static_cast<std::uint32_t>(pie.size());
  std::vector<std::uint8_t> surface(kSurface, 0xEE);
  // One byte over 16 MiB. The buffer is far smaller than that, so the size has to be refused
  // before the data is read.
  EXPECT_EQ(ov_shell_imagem_cd(pie.data(), 0x1000001, surface.data(), kSurface), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_shell_imagem_cd(pie.data(), n, surface.data(), kSurface - 1), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_shell_imagem_cd(nullptr, n, surface.data(), kSurface), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_shell_imagem_cd(pie.data(), n, nullptr, kSurface), OV_ERRO_ARGUMENTO);
  // Half a picture starts out valid and fails only while it is being decoded. The exact code is
  // left open, but there must be an error text.
  const ov_core::Bytes cut(pie.begin(), pie.begin() + static_cast<std::ptrdiff_t>(pie.size() / 2));
  EXPECT_NE(ov_shell_imagem_cd(cut.data(), static_cast<std::uint32_t>(cut.size()), surface.data(), kSurface), OV_OK);
  EXPECT_NE(last_error(), "");
  const ov_core::Bytes junk(1000, 0x41);
  EXPECT_NE(ov_shell_imagem_cd(junk.data(), 1000, surface.data(), kSurface), OV_OK);
  // The same surface went through the truncated and the junk picture, so a decode that fails
  // partway must not leave partial pixels in it.
  EXPECT_EQ(surface, std::vector<std::uint8_t>(kSurface, 0xEE)) << "nothing written";
}

TEST(GameplayBackground, InitialisesTheSurfaceFromThePie) {
  install_manifest();
  EXPECT_EQ(ov_game_hud_background_version(), 1u);
  const ov_core::Bytes& pie = cd().platgame_pie;
  std::vector<std::uint8_t> surface(kSurface, 0);
  ASSERT_EQ(ov_game_hud_background_initialize(1, pie.data(), static_cast<std::uint32_t>(pie.size()), surface.data(),
                                              kSurface),
            OV_OK)
      << last_error();
  // The surface is compared twice: with the engine's own loader, given the same digests, and with
  // the pixels the synthetic CD was made from. The second would catch an error shared by the
  // export and the loader.
  const auto expected = ov_core::game_hud_background::GameHudBackground::load(pie, assets().digests());
  ASSERT_TRUE(expected);
  EXPECT_EQ(ov_core::Bytes(surface.begin(), surface.end()), expected->pixels());
  EXPECT_EQ(ov_core::Bytes(surface.begin(), surface.end()), ov_test::gameplay_background_pixels());
}

TEST(GameplayBackground, RefusalsInTheirOrder) {
  install_manifest();
  const ov_core::Bytes& pie = cd().platgame_pie;
  const auto n = static_cast<std::uint32_t>(pie.size());
  std::vector<std::uint8_t> surface(kSurface, 0xEE);
  // Several arguments are wrong at once, so the code returned shows which check comes first. Here
  // the version wins over the short surface, the oversized picture and the null pointers.
  EXPECT_EQ(ov_game_hud_background_initialize(2, nullptr, 0x200000, nullptr, 0), OV_ERRO_VERSAO);
  // With the version right, the short surface is reported before the picture size, although
  // 0x200000 is over the limit too.
  EXPECT_EQ(ov_game_hud_background_initialize(1, nullptr, 0x200000, nullptr, kSurface - 1), OV_ERRO_BUFFER_PEQUENO);
  // One byte over 1 MiB: the size limit is checked before the null pointers.
  EXPECT_EQ(ov_game_hud_background_initialize(1, nullptr, 0x100001, nullptr, kSurface), OV_ERRO_LIMITE);
  EXPECT_EQ(ov_game_hud_background_initialize(1, nullptr, n, surface.data(), kSurface), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_game_hud_background_initialize(1, pie.data(), 0, surface.data(), kSurface), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_game_hud_background_initialize(1, pie.data(), n, nullptr, kSurface), OV_ERRO_ARGUMENTO);
  // A surface over the picture's own bytes.
  std::vector<std::uint8_t> shared(kSurface + pie.size());
  // The picture starts at byte 240,000 of a surface that runs to 480,000, so writing the output
  // would overwrite the input. The vector is long enough for both ranges, which leaves the overlap
  // as the reason to refuse.
  std::copy(pie.begin(), pie.end(), shared.begin() + kSurface / 2);
  EXPECT_EQ(ov_game_hud_background_initialize(1, shared.data() + kSurface / 2, n, shared.data(), kSurface),
            OV_ERRO_ARGUMENTO);
  // Any other picture of an allowed size.
  const ov_core::Bytes& titre = assets().backgrounds[0];
  EXPECT_EQ(ov_game_hud_background_initialize(1, titre.data(), static_cast<std::uint32_t>(titre.size()), surface.data(),
                                              kSurface),
            OV_ERRO_CAMINHO);
  EXPECT_EQ(last_error(), "Gameplay background original asset SHA-256 at 0x4799c4");
  EXPECT_EQ(surface, std::vector<std::uint8_t>(kSurface, 0xEE)) << "nothing written";
}

}  // namespace
}  // namespace picture_exports_test
