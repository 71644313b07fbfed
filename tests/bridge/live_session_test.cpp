// Creating a live session over a native data directory, on a scripted engine.
#include "bridge/live_session.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "fake_engine.hpp"
#include "support/temp_dir.hpp"

namespace live_session_test {

using ov_bridge::LiveSession;
using Bytes = ov_core::Bytes;

// Lets unique_ptr hand the session back through live_free, so a test that stops early at an ASSERT
// still releases the world and renderer behind it.
struct Free {
  void operator()(LiveSession* s) const { ov_bridge::live_free(s); }
};
using Session = std::unique_ptr<LiveSession, Free>;

using fake_engine::append_u32;

// s0.bin of the given blocks: address, bytes.
Bytes start_image(const std::vector<std::pair<std::uint32_t, Bytes>>& blocks) {
  return fake_engine::blocks_file(blocks);
}

// A complete native data directory, every file as small as it may be.
struct NativeDir {
  ov_test::TempDir dir;
  // Writes the files that every test starts from; a test then replaces or removes one of them, so
  // that a refusal can come only from that change. TEXTES.TXT and EVENTS.INI are left out on
  // purpose of the smallest set: a session is created without them.
  NativeDir() {
    dir.put("s0.bin", start_image({{0x400000, {1, 2, 3}}, {0x500000, {4}}}));
    // Asset i holds i + 1 bytes, so the nine files have nine different lengths and none is empty.
    for (std::size_t i = 0; i <= 8; ++i) dir.put("asset" + std::to_string(i) + ".bin", Bytes(1 + i, 0));
    Bytes surface(ov_bridge::kSurfaceBytes, 0);
    // Marks on the first and last byte show later that the whole picture arrived, not just its
    // start.
    surface[0] = 0x11;
    surface.back() = 0x22;
    dir.put("surface.bin", surface);
    dir.put("keys.bin", Bytes(1024, 0));
    dir.put("cache.bin", Bytes(ov_bridge::kTerrainCacheBytes, 0));
    // The file is one 32-bit count, here 3, which the renderer receives as its cache count.
    Bytes cursor;
    append_u32(cursor, 3);
    dir.put("cursor.bin", cursor);
    // One record of 12 bytes here and two in spans.bin, so swapped tables would show in the proof
    // counts.
    dir.put("entries.bin", Bytes(12, 0));
    dir.put("spans.bin", Bytes(24, 0));
    // 257 records of 32 bytes is the smallest states table accepted, as 128 records is for
    // surfaces.bin; one record fewer is refused.
    dir.put("states.bin", Bytes(257 * 32, 0));
    dir.put("surfaces.bin", Bytes(128 * 32, 0));
    Bytes palette(768, 0);
    // Only the last of the 768 bytes is set, so a palette read short would not match.
    palette[767] = 0x3F;
    dir.put("palette.bin", palette);
  }
};

struct Created {
  Session session;
  std::string error;
};

// The buffer starts with a marker text: a refusal that wrote no message would come back as
// "untouched" and match no expected text.
Created create(const ov_bridge::EngineTable& engine, const std::string& folder) {
  char error[512] = "untouched";
  Session s(ov_bridge::live_create_with(engine, folder.c_str(), error, sizeof error));
  return {std::move(s), s == nullptr ? std::string(error) : std::string()};
}

TEST(LiveSessionTest, TheBridgeContractIsVersionOneWithA672ByteStatus) {
  EXPECT_EQ(ov_bridge::live_abi_version(), 1);
  EXPECT_EQ(ov_bridge::live_status_size(), 672);
  EXPECT_EQ(ov_bridge::live_engine_binding(), 1);
  EXPECT_EQ(ov_bridge::live_default_rules(3), 3u);
  EXPECT_EQ(ov_bridge::live_default_rules_word(), 3u);
  // A word of 0 stays 0 and is not replaced by the default of 3.
  EXPECT_EQ(ov_bridge::live_default_rules(0), 0u);
}

TEST(LiveSessionTest, TheLibraryTableHoldsTheLinkedEngine) {
  const auto e = ov_bridge::library_engine();
  ASSERT_NE(e.versao, nullptr);
  // The macros are fixed when this test is compiled and the calls answer from the linked library,
  // so a header and a library of different versions fail here.
  EXPECT_EQ(e.versao(), OV_VERSAO);
  EXPECT_EQ(e.render_contrato(), OV_RENDER_CONTRATO);
  EXPECT_EQ(e.salvar_versao(), OV_SALVAR_VERSAO);
  EXPECT_NE(e.criar_mundo, nullptr);
  EXPECT_NE(e.render_liberar, nullptr);
}

TEST(LiveSessionTest, VersionsAreCheckedInOrderWithTheirTexts) {
  struct Case {
    const char* what;
    // Takes the table by reference because one case clears a function pointer in it; the other
    // cases change what the scripted engine answers.
    std::function<void(ov_bridge::EngineTable&)> change;
    const char* message;  // empty: accepted
  };
  // A version word holds the major number in its upper 16 bits and the minor in the lower: 0x10005
  // is 1.5 and 0x20006 is 2.6. A newer minor of the same major is accepted, as 1.7 and 1.9 show,
  // but another major is refused even though 2.6 is the higher number.
  const Case cases[] = {
      {"front end 2", [](auto&) { fake_engine::script.shell = 2; }, "Prepared shell v1 required"},
      {"no front end", [](auto& e) { e.shell_version = nullptr; }, "Prepared shell v1 required"},
      {"saves 0", [](auto&) { fake_engine::script.salvar = 0; }, "Save extension v1 required"},
      {"background 2", [](auto&) { fake_engine::script.background = 2; }, "Gameplay background extension v1 required"},
      {"interface 1.5", [](auto&) { fake_engine::script.versao = 0x10005; }, "ABI1.6 / Graphics1.9 required"},
      {"interface 2.6", [](auto&) { fake_engine::script.versao = 0x20006; }, "ABI1.6 / Graphics1.9 required"},
      {"graphics 1.8", [](auto&) { fake_engine::script.render = 0x10008; }, "ABI1.6 / Graphics1.9 required"},
      {"interface 1.7", [](auto&) { fake_engine::script.versao = 0x10007; }, ""},
      {"interface 1.9", [](auto&) { fake_engine::script.versao = 0x10009; }, ""},
      // The first failing check speaks, even when later ones fail too.
      {"saves and interface",
       [](auto&) {
         // Both values would be refused alone; the expected text shows that the save extension is
         // checked before the interface.
         fake_engine::script.salvar = 2;
         fake_engine::script.versao = 0x10005;
       },
       "Save extension v1 required"},
  };
  NativeDir native;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The change comes after table() is called, and each case expects only its own effect, so the
    // cases depend on the script starting afresh here.
    auto engine = fake_engine::table();
    c.change(engine);
    auto made = create(engine, native.dir.str());
    if (c.message[0] == '\0') {
      EXPECT_NE(made.session, nullptr) << made.error;
    } else {
      EXPECT_EQ(made.session, nullptr);
      EXPECT_EQ(made.error, c.message);
      // The scripted engine notes the version passed to its create call; 0 means the call was not
      // made, so there is no world to release.
      EXPECT_EQ(fake_engine::script.criar_version, 0u) << "no world is created";
    }
  }
}

TEST(LiveSessionTest, ANativeSessionLoadsItsStartImageRendererProofsAndPalette) {
  NativeDir native;
  native.dir.put("TEXTES.TXT", Bytes{'o', 'i'});
  auto made = create(fake_engine::table(), native.dir.str());
  ASSERT_NE(made.session, nullptr) << made.error;
  const LiveSession& s = *made.session;
  const auto& f = fake_engine::script;

  // The session asks for interface 1.6, the lowest version it accepts.
  EXPECT_EQ(f.criar_version, 0x10006u);
  EXPECT_EQ(f.criar_tick_rate, 20u);
  EXPECT_EQ(f.criar_base_ms, 0u);
  ASSERT_EQ(f.blocks.size(), 2u);
  EXPECT_EQ(f.blocks[0].endereco, 0x400000u);
  EXPECT_EQ(f.block_bytes[0], (Bytes{1, 2, 3}));
  EXPECT_EQ(f.blocks[1].endereco, 0x500000u);
  EXPECT_EQ(f.block_bytes[1], (Bytes{4}));
  // The start image is kept whole: 4 bytes of block count, then for each block 8 bytes of header
  // and its data, of 3 and 1 bytes, 24 in all.
  EXPECT_EQ(s.projection.size(), 4u + 8 + 3 + 8 + 1);

  EXPECT_EQ(f.span_count, 9u);
  EXPECT_EQ(f.surface_length, ov_bridge::kSurfaceBytes);
  // These are the 1024 bytes of keys.bin; the count from cursor.bin goes in separately as
  // cache_count.
  EXPECT_EQ(f.cursor_length, 1024u);
  EXPECT_EQ(f.cache_length, ov_bridge::kTerrainCacheBytes);
  EXPECT_EQ(f.cache_count, 3u);
  // 9 and 7 are the handles given out by the scripted engine; the same numbers must come back when
  // the session is freed.
  EXPECT_EQ(ov_bridge::live_renderer(&s), 9u);
  EXPECT_EQ(s.world, 7u);
  EXPECT_EQ(s.surface[0], 0x11);
  EXPECT_EQ(s.surface.back(), 0x22);
  EXPECT_EQ(s.play_presentation, 0u) << "a native session stays in validation mode";

  // Counts come from file sizes: 12 / 12 = 1 entry, 24 / 12 = 2 spans, 8224 / 32 = 257 states and
  // 4096 / 32 = 128 surfaces.
  EXPECT_EQ(s.proof_entry_count, 1u);
  EXPECT_EQ(s.proof_span_count, 2u);
  EXPECT_EQ(s.state_proof_count, 257u);
  EXPECT_EQ(s.surface_proof_count, 128u);
  EXPECT_EQ(s.audit_window, 257u);
  EXPECT_EQ(s.palette[767], 0x3F);
  EXPECT_EQ(s.texts, (Bytes{'o', 'i'}));

  EXPECT_EQ(s.status.phase_index, -1);
  EXPECT_EQ(s.validation, 1u);
  EXPECT_EQ(s.play, 0u);
  EXPECT_EQ(s.legacy_data, 0u);
  EXPECT_STREQ(s.mission.data(), "MONDE01.ETA");
  EXPECT_EQ(s.difficulty, 1u);
  EXPECT_EQ(s.frame_context.words[2], 0x60076000u);
  EXPECT_EQ(s.frame_context.words[10], 0x2007EC0u);
  EXPECT_EQ(s.frame_template.words[6], 0x2007FE8u);

  // Frees the session now so that the releases can be checked. The reference s dangles from here
  // on, while f refers to the script, which outlives the session.
  made.session.reset();
  EXPECT_EQ(f.freed_renderers, (std::vector<std::uint64_t>{9}));
  EXPECT_EQ(f.freed_worlds, (std::vector<std::uint64_t>{7}));
}

// A cursor.bin of the wrong size does not stop the load by itself: the renderer is given
// 0xFFFFFFFF as count and decides. The scripted one accepts, so a session results.
TEST(LiveSessionTest, ACursorFileNotOfFourBytesGivesNoCursorCount) {
  NativeDir native;
  native.dir.put("cursor.bin", Bytes(5, 0));
  auto made = create(fake_engine::table(), native.dir.str());
  ASSERT_NE(made.session, nullptr) << made.error;
  EXPECT_EQ(fake_engine::script.cache_count, 0xFFFFFFFFu);
}

// The start image is checked before a world exists, so its errors release nothing. Later files are
// read with the world made, and some of them with the renderer made too, and a refusal must
// release exactly what exists by then.
TEST(LiveSessionTest, EachBadNativeFileIsNamedAndReleasesWhatWasMade) {
  struct Case {
    std::function<void(const ov_test::TempDir&)> change;
    std::string message;
    bool world_made;
  };
  const std::string bad = "Invalid native initialization inputs: ";
  const Case cases[] = {
      {[](auto& d) { std::filesystem::remove(d / "s0.bin"); }, "Missing S0", false},
      {[](auto& d) {
         d.put("s0.bin", Bytes{1, 0});
       },
       bad + "s0.bin: shorter than its block count", false},
      {[](auto& d) {
         d.put("s0.bin", Bytes{0, 0, 0, 0});
       },
       bad + "s0.bin: block count 0 is not 1 to 65,536", false},
      {[](auto& d) {
         // The count is little-endian: bytes 1, 0, 1, 0 give 0x10001, or 65537, one above the
         // limit.
         d.put("s0.bin", Bytes{1, 0, 1, 0});
       },
       bad + "s0.bin: block count 65537 is not 1 to 65,536", false},
      {[](auto& d) {
         auto image = start_image({{0x400000, {1, 2, 3}}, {0x500000, {4, 5}}});
         // The second header still promises 2 bytes but only one is left. Blocks are numbered from
         // 0, so the message calls it block 1.
         image.pop_back();
         d.put("s0.bin", image);
       },
       bad + "s0.bin: block 1 of 2 runs past the end of the file", false},
      {[](auto& d) {
         auto image = start_image({{0x400000, {1}}});
         // Only the 4 address bytes of an 8-byte header are added, and the count's low byte is
         // raised to 2 so that the reader goes looking for that block.
         append_u32(image, 0x500000);  // a second header cut short
         image[0] = 2;
         d.put("s0.bin", image);
       },
       bad + "s0.bin: block 1 of 2 has no header", false},
      {[](auto& d) { std::filesystem::remove(d / "asset4.bin"); }, bad + "asset4.bin: missing", true},
      {[](auto& d) { d.put("cache.bin", Bytes{}); }, bad + "cache.bin: empty", true},
      {[](auto& d) {
         // The file has to go first, since a folder cannot be created under a name that a file
         // holds.
         std::filesystem::remove(d / "surface.bin");
         std::filesystem::create_directory(d / "surface.bin");
       },
       bad + "surface.bin: not a regular file but a folder", true},
      {[](auto& d) { d.put("entries.bin", Bytes(13, 0)); },
       bad + "entries.bin: 13 bytes is not whole records of 12 bytes", true},
      {[](auto& d) { d.put("states.bin", Bytes(256 * 32, 0)); },
       bad + "states.bin: 8192 bytes is not more than 8223 bytes in whole records of 32 bytes", true},
      {[](auto& d) { d.put("surfaces.bin", Bytes(4097, 0)); },
       bad + "surfaces.bin: 4097 bytes is not more than 4095 bytes in whole records of 32 bytes", true},
      {[](auto& d) { d.put("palette.bin", Bytes(767, 0)); }, bad + "palette.bin: 767 bytes, not 768", true},
      {[](auto& d) { std::filesystem::create_directory(d / "TEXTES.TXT"); },
       bad + "TEXTES.TXT: not a regular file but a folder", true},
      {[](auto& d) {
         std::filesystem::remove(d / "EVENTS.INI");
         std::filesystem::create_directory(d / "EVENTS.INI");
       },
       bad + "EVENTS.INI: not a regular file but a folder", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    NativeDir native;
    c.change(native.dir);
    auto made = create(fake_engine::table(), native.dir.str());
    EXPECT_EQ(made.session, nullptr);
    EXPECT_EQ(made.error, c.message);
    const auto& f = fake_engine::script;
    EXPECT_EQ(f.freed_worlds.size(), c.world_made ? 1u : 0u);
    // Assets, cache.bin and surface.bin are needed to make the renderer, so a fault in one of them
    // leaves none to free. The search for "surface.bin" does not match "surfaces.bin", whose case
    // comes after the renderer is made.
    const bool renderer_made = c.world_made && c.message.find("asset") == std::string::npos &&
                               c.message.find("cache.bin") == std::string::npos &&
                               c.message.find("surface.bin") == std::string::npos;
    EXPECT_EQ(f.freed_renderers.size(), renderer_made ? 1u : 0u);
  }
}

// A failed create call leaves no world to free; a failure in loading the blocks or making the
// renderer must free the one already made. The native files are all well formed here, so no file
// name follows the engine's text.
TEST(LiveSessionTest, EngineFailuresCarryTheLabelFrameCodeAndEngineText) {
  struct Case {
    std::function<void()> change;
    std::string message;
    std::size_t worlds_freed;
  };
  const Case cases[] = {
      {[] {
         fake_engine::script.criar_rc = OV_ERRO_VERSAO;
         fake_engine::script.error_text = "versão recusada";
       },
       "S0 · quadro 1 · ABI 10: versão recusada", 0},
      {[] {
         fake_engine::script.blocos_rc = OV_ERRO_MEMORIA;
         fake_engine::script.error_text = "bloco sobreposto";
       },
       "S0 · quadro 1 · ABI 3: bloco sobreposto", 1},
      {[] {
         fake_engine::script.render_rc = OV_ERRO_ARGUMENTO;
         fake_engine::script.error_text = "superfície curta";
       },
       "renderer create · quadro 1 · ABI 1: superfície curta", 1},
      // An engine text above 320 bytes is left out.
      {[] {
         fake_engine::script.render_rc = OV_ERRO_ARGUMENTO;
         // At 320 characters the text is already dropped: label, frame and code remain, and the
         // message ends after the colon and space.
         fake_engine::script.error_text = std::string(320, 'x');
       },
       "renderer create · quadro 1 · ABI 1: ", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    NativeDir native;
    auto engine = fake_engine::table();
    c.change();
    auto made = create(engine, native.dir.str());
    EXPECT_EQ(made.session, nullptr);
    EXPECT_EQ(made.error, c.message);
    EXPECT_EQ(fake_engine::script.freed_worlds.size(), c.worlds_freed);
    EXPECT_TRUE(fake_engine::script.freed_renderers.empty());
  }
}

// A native file of a size the renderer cannot take is named after the
// engine's refusal.
TEST(LiveSessionTest, ANativeFileOfAWrongSizeIsNamedWhenTheRendererRefusesIt) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string words;
  };
  // Four bytes is the right size for cursor.bin, so this case reaches the check of the value: 256
  // is one above the highest count.
  Bytes large_count;
  append_u32(large_count, 256);
  const Case cases[] = {
      {"cursor.bin", Bytes(5, 0), "cursor.bin: 5 bytes, the renderer needs 4"},
      {"cursor.bin", large_count, "cursor.bin: the count 256 is above 255"},
      {"cache.bin", Bytes(64, 0), "cache.bin: 64 bytes, the renderer needs 270336"},
      {"keys.bin", Bytes(1023, 0), "keys.bin: 1023 bytes, the renderer needs 1024"},
      {"surface.bin", Bytes(ov_bridge::kSurfaceBytes + 1, 0),
       "surface.bin: 480001 bytes, more than the 480000 of a picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    NativeDir native;
    native.dir.put(c.name, c.bytes);
    auto engine = fake_engine::table();
    // The scripted renderer refuses whatever it is given, so the file named in brackets comes from
    // the session's own look at the sizes.
    fake_engine::script.render_rc = OV_ERRO_ARGUMENTO;
    fake_engine::script.error_text = "InvalidArgument";
    auto made = create(engine, native.dir.str());
    EXPECT_EQ(made.session, nullptr);
    EXPECT_EQ(made.error, "renderer create · quadro 1 · ABI 1: InvalidArgument (" + c.words + ")");
  }
}

TEST(LiveSessionTest, MissionNamesThatLeaveTheDataFolderAreRefusedFirst) {
  NativeDir native;
  // Both kinds of slash are refused, wherever they stand. The last name has no separator; it
  // differs from a good one by its length of 16 characters.
  for (const char* name : {"", ".", "..", "a/b", "..\\OSTVAR.EXE", "/MONDE01.ETA", "MONDE0123456.ETA"}) {
    SCOPED_TRACE(name);
    auto engine = fake_engine::table();
    fake_engine::script.shell = 2;  // the name is refused before any version is asked
    char error[512] = "";
    EXPECT_EQ(ov_bridge::live_create_mission_with(engine, native.dir.str().c_str(), name, 1, error, sizeof error),
              nullptr);
    EXPECT_STREQ(error, "Nome de missão inválido");
  }
  // A null name gets the same refusal as an empty one.
  char error[512] = "";
  EXPECT_EQ(ov_bridge::live_create_mission_with(fake_engine::table(), native.dir.str().c_str(), nullptr, 1, error,
                                                sizeof error),
            nullptr);
  EXPECT_STREQ(error, "Nome de missão inválido");
  EXPECT_TRUE(ov_bridge::mission_name_valid("MONDE01.ETA"));
  // Dots within a longer name are allowed; only the whole names "." and ".." are refused.
  EXPECT_TRUE(ov_bridge::mission_name_valid("...ETA"));
}

TEST(LiveSessionTest, AMissionSessionNeedsTheMissionFamily) {
  NativeDir native;
  auto engine = fake_engine::table();
  // Nothing else in the script is changed, so the refusal can come only from the mission family's
  // version.
  fake_engine::script.missao = 2;
  char error[512] = "";
  EXPECT_EQ(
      ov_bridge::live_create_mission_with(engine, native.dir.str().c_str(), "MONDE01.ETA", 1, error, sizeof error),
      nullptr);
  EXPECT_STREQ(error, "Mission extension v1 required");
}

TEST(LiveSessionTest, TheCallersBufferIsCutAtACharacterAndNeverWrittenWhenEmpty) {
  struct Case {
    std::size_t size;
    const char* text;
  };
  // The size includes the terminator, and "ã" takes two bytes in UTF-8, the 13th and 14th of the
  // text. Size 13 leaves room for the 12 bytes before it; size 14 would split it, so the cut moves
  // back to 12; size 15 fits it whole. Size 1 holds the terminator alone.
  const Case cases[] = {{13, "Nome de miss"}, {14, "Nome de miss"}, {15, "Nome de missã"}, {1, ""}};
  for (const auto& c : cases) {
    char error[32];
    // Filling with 'z' makes a missing terminator show as extra letters in the comparison.
    std::memset(error, 'z', sizeof error);
    ov_bridge::copy_text(error, c.size, "Nome de missão inválido");
    EXPECT_STREQ(error, c.text);
  }
  char untouched[4] = "abc";
  // With size 0 there is no room even for a terminator, so the buffer must stay as it was; a null
  // buffer must be left alone whatever size is given.
  ov_bridge::copy_text(untouched, 0, "Nome");
  ov_bridge::copy_text(nullptr, 4, "Nome");
  EXPECT_STREQ(untouched, "abc");
}

TEST(LiveSessionTest, FreeingNoSessionIsHarmless) { ov_bridge::live_free(nullptr); }

}  // namespace live_session_test
