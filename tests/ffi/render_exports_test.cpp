// The renderer family's set-up and its argument rules, on the synthetic
// CD's assets: span and cache checks, the manifest, handles of renderers
// against their world, the terrain cache copy-out, and the text fields of
// the render result.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "exports.hpp"
#include "interface_frame.hpp"
#include "ostvar_engine.h"
#include "testkit/render_assets_cd.hpp"

namespace render_exports_test {
namespace {

using ffi_test::last_error;
using ffi_test::new_world;
using ffi_test::pointer;

// Fixture for renderer creation and its argument rules. The manifest is installed once for the
// suite, and each test then gets a fresh world. The spans, surface and cache records hold raw
// addresses into the asset set and the member vectors, so those vectors must not be resized or
// replaced while a record is in use.
class RenderExports : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    set = new ov_test::RenderAssetSet(ov_test::synthetic_render_assets());
    const std::string manifest = set->manifest();
    ASSERT_EQ(ov_instalar_manifesto_render_v1(reinterpret_cast<const std::uint8_t*>(manifest.data()),
                                              static_cast<std::uint32_t>(manifest.size())),
              OV_OK)
        << last_error();
  }
  static void TearDownTestSuite() {
    delete set;
    set = nullptr;
  }
  void SetUp() override {
    world = new_world();
    // Nine entries are filled and the tenth stays zero. It is there so that a call passing a count
    // of 10 still points at memory inside the array.
    for (std::size_t i = 0; i < 9; ++i)
      spans[i] = {pointer(set->assets[i].data()), static_cast<std::uint32_t>(set->assets[i].size()), 0};
    surface = {pointer(black.data()), static_cast<std::uint32_t>(black.size()), 0};
    cache = {pointer(keys.data()), 1024, 0, pointer(blocks.data()), 270336, 0, 0, 0};
  }
  // Runs after each test, so a test that releases the world itself has to put a live handle back
  // in this member.
  void TearDown() override { ov_liberar_mundo(world); }

  static ov_test::RenderAssetSet* set;
  std::uint64_t world = 0;
  OvRenderBytes spans[10] = {};
  std::vector<std::uint8_t> black = std::vector<std::uint8_t>(480000, 0);
  std::vector<std::uint8_t> keys = std::vector<std::uint8_t>(1024, 0);
  std::vector<std::uint8_t> blocks = std::vector<std::uint8_t>(270336, 0);
  OvRenderBytes surface{};
  OvRenderCache cache{};
};
ov_test::RenderAssetSet* RenderExports::set = nullptr;

TEST_F(RenderExports, CreationChecksSpansSurfaceAndCache) {
  std::uint64_t renderer = 0;
  EXPECT_EQ(ov_render_contrato(), 0x10009u);
  EXPECT_EQ(ov_render_criar(world, spans, 8, &surface, &cache, &renderer), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_render_criar(world, spans, 10, &surface, &cache, &renderer), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_render_criar_cd(world, spans, 9, &surface, &renderer), OV_ERRO_ARGUMENTO);

  OvRenderBytes bad[9];
  std::memcpy(bad, spans, sizeof bad);
  // One byte over 16 MiB, 16,777,217. Only the length is changed and the address still leads to
  // the much smaller asset, so the refusal has to come from the length, before any content is
  // read.
  bad[3].tamanho = (16u << 20) + 1;
  EXPECT_EQ(ov_render_criar(world, bad, 9, &surface, &cache, &renderer), OV_ERRO_ARGUMENTO);
  bad[3].tamanho = 0;
  EXPECT_EQ(ov_render_criar(world, bad, 9, &surface, &cache, &renderer), OV_ERRO_ARGUMENTO);
  // A damaged asset: a render input error, code 1 with its own text.
  std::vector<std::uint8_t> damaged = set->assets[2];
  // Flips one bit in the middle and leaves the size alone, so the length checks pass and only the
  // hash can tell the difference.
  damaged[damaged.size() / 2] ^= 1;
  std::memcpy(bad, spans, sizeof bad);
  bad[2].dados = pointer(damaged.data());
  EXPECT_EQ(ov_render_criar(world, bad, 9, &surface, &cache, &renderer), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(last_error(), "asset2.bin: original asset SHA-256 mismatch");

  struct SurfaceCase {
    std::uint32_t length;
    const char* text;
  };
  // Two stages of checks show in the texts: zero or more than 480,000 bytes gets the general
  // refusal, while 479,999 passes that bound and fails the exact size check.
  for (const SurfaceCase c : {SurfaceCase{480001, "InvalidArgument"}, SurfaceCase{0, "InvalidArgument"},
                              SurfaceCase{479999, "initial surface must have 480000 indices"}}) {
    OvRenderBytes s = surface;
    s.tamanho = c.length;
    EXPECT_EQ(ov_render_criar(world, spans, 9, &s, &cache, &renderer), OV_ERRO_ARGUMENTO) << c.length;
    EXPECT_EQ(last_error(), c.text) << c.length;
  }
  struct CacheCase {
    std::uint32_t cursor;
    std::uint32_t count;
    const char* text;
  };
  // The same two stages for the cache. A cursor length of 1023 or a count of 256 passes the outer
  // bounds and fails on dimensions. A count of 65,536 or a length of 1025 already fails the outer
  // bounds.
  for (const CacheCase c :
       {CacheCase{1023, 0, "terrain cache dimensions/cursor"}, CacheCase{1024, 256, "terrain cache dimensions/cursor"},
        CacheCase{1024, 65536, "InvalidArgument"}, CacheCase{1025, 0, "InvalidArgument"}}) {
    OvRenderCache k = cache;
    k.cursor_tamanho = c.cursor;
    k.count = c.count;
    EXPECT_EQ(ov_render_criar(world, spans, 9, &surface, &k, &renderer), OV_ERRO_ARGUMENTO) << c.cursor;
    EXPECT_EQ(last_error(), c.text) << c.cursor << " " << c.count;
  }
  // All other arguments are valid here, so the handle alone decides the code.
  EXPECT_EQ(ov_render_criar(world + 1000, spans, 9, &surface, &cache, &renderer), OV_ERRO_HANDLE);
}

// Follows one renderer from creation past the release of its world. Once the world is gone, its
// calls answer with the handle error, and only the release still works, once.
TEST_F(RenderExports, ARendererOutlivesItsWorldOnlyToBeReleased) {
  std::uint64_t renderer = 0;
  ASSERT_EQ(ov_render_criar(world, spans, 9, &surface, &cache, &renderer), OV_OK) << last_error();
  EXPECT_GT(renderer, world);
  std::uint32_t mode = 0;
  EXPECT_EQ(ov_execucao_modo(renderer, &mode), OV_ERRO_HANDLE) << "a renderer is no world";

  std::vector<std::uint8_t> cursor_out(1000);
  std::vector<std::uint8_t> cache_out(270336);
  std::uint32_t cursor_length = 0;
  std::uint32_t cache_length = 0;
  std::uint32_t count = 9;
  // The cursor buffer is 24 bytes short of 1024. The lengths and the count are written all the
  // same, so a caller can size its buffers from the failed call; count starts at 9 to make the
  // written 0 visible.
  EXPECT_EQ(ov_render_cache(renderer, cursor_out.data(), 1000, cache_out.data(), 270336, &cursor_length, &cache_length,
                            &count),
            OV_ERRO_BUFFER_PEQUENO);
  EXPECT_EQ(cursor_length, 1024u);
  EXPECT_EQ(cache_length, 270336u);
  EXPECT_EQ(count, 0u);
  // A drawing needs a world with a frame state.
  OvRenderResult result{};
  std::vector<std::uint8_t> picture(480000);
  std::uint8_t palette[768];
  std::uint64_t generation = 0;
  std::uint32_t phase = 0;
  EXPECT_EQ(ov_render_geracao(world, &generation, &phase, &count), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_render_quadro(renderer, 0, 2, picture.data(), 480000, palette, 768, &result), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_render_quadro(renderer, 0, 1, picture.data(), 480000, palette, 768, nullptr), OV_ERRO_ARGUMENTO);
  // The second argument is the expected generation. This world has no frame state either, yet the
  // stale code comes back, so the generation is compared before the frame state is looked for.
  EXPECT_EQ(ov_render_quadro(renderer, 1, 1, picture.data(), 480000, palette, 768, &result), OV_ERRO_GERACAO_ANTIGA);
  EXPECT_EQ(ov_render_quadro(renderer, 0, 1, picture.data(), 480000, palette, 768, &result), OV_ERRO_ARGUMENTO);
  // A null destination of zero bytes is accepted because there is nothing to copy.
  ASSERT_EQ(ov_render_observacoes(renderer, nullptr, 0, &count), OV_OK);
  EXPECT_EQ(count, 0u) << "a renderer that never drew has no observations";
  std::uint32_t length = 9;
  std::uint32_t base = 9;
  std::uint64_t renderer_generation = 9;
  ASSERT_EQ(ov_render_fundo_salvo(renderer, nullptr, 0, &length, &base, &renderer_generation), OV_OK);
  EXPECT_EQ(length, 0u);
  ASSERT_EQ(ov_render_reset(renderer, &surface, &cache), OV_OK);
  ASSERT_EQ(ov_render_fundo_salvo(renderer, nullptr, 0, &length, &base, &renderer_generation), OV_OK);
  EXPECT_EQ(renderer_generation, 1u) << "a reset raises the renderer's generation";

  ASSERT_EQ(ov_liberar_mundo(world), OV_OK);
  EXPECT_EQ(ov_render_reset(renderer, &surface, &cache), OV_ERRO_HANDLE);
  EXPECT_EQ(ov_render_reset_cd(renderer, &surface), OV_ERRO_HANDLE);
  EXPECT_EQ(ov_render_cache(renderer, nullptr, 0, nullptr, 0, &cursor_length, &cache_length, &count), OV_ERRO_HANDLE);
  EXPECT_EQ(ov_render_liberar(renderer), OV_OK);
  EXPECT_EQ(ov_render_liberar(renderer), OV_ERRO_HANDLE);
  // Gives TearDown a live handle to release in place of the one freed above.
  world = new_world();
}

// The text is cut to fit the field with its closing zero, and never inside a UTF-8 character.
TEST(RenderResultText, FixedFieldsKeepWholeCharacters) {
  char field[192];
  const std::string ascii(300, 'a');
  ostvar_engine::fixed_text(ascii, field, sizeof field);
  EXPECT_EQ(std::strlen(field), 191u);
  // "é" (two bytes) across the 191st byte: the whole character goes.
  const std::string accented = std::string(190, 'a') + "\xC3\xA9" + "zz";
  // The two bytes of the accented letter would land at offsets 190 and 191, but offset 191 is
  // needed for the zero. Keeping the first byte alone would leave broken UTF-8, so the text ends
  // at 190.
  ostvar_engine::fixed_text(accented, field, sizeof field);
  EXPECT_EQ(std::strlen(field), 190u);
  ostvar_engine::fixed_text("AffText", field, 48);
  EXPECT_STREQ(field, "AffText");
  // The earlier calls left an 'a' at this offset, so a zero here shows that the call also wrote
  // beyond the end of the short text.
  EXPECT_EQ(field[47], 0);
}

}  // namespace
}  // namespace render_exports_test
