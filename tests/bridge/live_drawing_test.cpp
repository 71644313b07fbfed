// Drawing into a live session and reading it back, on a scripted engine.
#include "bridge/live_session.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "fake_engine.hpp"

namespace live_drawing_test {

using ov_bridge::LiveSession;

using fake_engine::session;

TEST(LiveDrawingTest, TheFirstPictureFillsSurfacePaletteAndStatus) {
  auto s = session();
  ASSERT_EQ(ov_bridge::live_draw_first_picture(*s), 0);
  // 0x5A is the scripted paint. Palette index 767 is the last byte of 256 three-byte entries, so
  // the check reaches the far end of the buffer.
  EXPECT_EQ(s->surface[0], 0x5A);
  EXPECT_EQ(s->palette[767], 0x5A);
  EXPECT_EQ(s->status.generation, 41u);
  EXPECT_EQ(s->status.disposition, 1u);
  EXPECT_EQ(s->status.render_ns, 5u);
  EXPECT_EQ(s->status.stopped, 0u);
  // Both accessors hand out the session's own buffers, not copies, so the pointers last no longer
  // than the session.
  EXPECT_EQ(ov_bridge::live_pixels(s.get()), s->surface.data());
  EXPECT_EQ(ov_bridge::live_palette(s.get()), s->palette.data());
}

// One named way to spoil a render result that is otherwise accepted; both contract tests run
// through the same table.
struct Break {
  const char* what;
  std::function<void(OvRenderResult&)> change;
};
const Break kBreaks[] = {
    {"status 6", [](auto& r) { r.status = 6; }},
    {"another generation", [](auto& r) { r.generation = 40; }},
    {"width 640", [](auto& r) { r.width = 640; }},
    {"height 480", [](auto& r) { r.height = 480; }},
    {"pitch 1024", [](auto& r) { r.pitch = 1024; }},
    {"surface bytes", [](auto& r) { r.surface_bytes = 307200; }},
    {"palette bytes", [](auto& r) { r.palette_bytes = 1024; }},
    {"format 2", [](auto& r) { r.format = 2; }},
    {"disposition 3", [](auto& r) { r.disposition = 3; }},
};

TEST(LiveDrawingTest, AFrameOutsideTheRenderContractStopsTheSession) {
  for (const auto& b : kBreaks) {
    SCOPED_TRACE(b.what);
    auto s = session();
    // The break goes in after session(), which has to restore the script; otherwise a field
    // spoiled in an earlier round could cause the failure seen in this one.
    b.change(fake_engine::script.result);
    EXPECT_EQ(ov_bridge::live_draw_frame(*s, 41), ov_bridge::kContractFailure);
    EXPECT_EQ(s->status.stopped, 1u);
    EXPECT_STREQ(s->status.message, "NativeRenderResultContractMismatch");
  }
}

TEST(LiveDrawingTest, AFirstPictureOutsideTheContractStopsThroughTheErrorFormat) {
  for (const auto& b : kBreaks) {
    SCOPED_TRACE(b.what);
    auto s = session();
    b.change(fake_engine::script.result);
    fake_engine::script.error_text = "sem erro";
    EXPECT_EQ(ov_bridge::live_draw_first_picture(*s), ov_bridge::kContractFailure);
    EXPECT_EQ(s->status.stopped, 1u);
    // The first picture reports its label, the frame being made (frames + 1), a code and the
    // engine's text. For the same breaks live_draw_frame gives only the bare contract name.
    EXPECT_STREQ(s->status.message, "contrato do primeiro desenho · quadro 1 · ABI 5: sem erro");
  }
}

TEST(LiveDrawingTest, AStopInALegacyRoutineNamesItsAddressAndDetail) {
  auto s = session();
  auto& r = fake_engine::script.result;
  r.disposition = 2;
  r.stop_address = 0x41A2B0;
  std::strcpy(r.stop_routine, "GetDC");
  std::strcpy(r.stop_detail, "a legacy drawing routine");
  EXPECT_EQ(ov_bridge::live_draw_frame(*s, 41), ov_bridge::kContractFailure);
  // The address is padded to eight lowercase hex digits, so 0x41A2B0 becomes 0x0041a2b0. The
  // status keeps the disposition of the refused result.
  EXPECT_STREQ(s->status.message, "GetDC at 0x0041a2b0: a legacy drawing routine");
  EXPECT_EQ(s->status.disposition, 2u);
}

TEST(LiveDrawingTest, FailingEngineCallsCarryTheirLabels) {
  struct Case {
    std::function<void()> change;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {[] { fake_engine::script.geracao_rc = OV_ERRO_HANDLE; }, 2,
       "primeiro desenho do jogo · quadro 4 · ABI 2: mundo liberado"},
      {[] { fake_engine::script.quadro_rc = OV_ERRO_ARGUMENTO; }, 1,
       "primeiro desenho do jogo · quadro 4 · ABI 1: mundo liberado"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto s = session();
    // Three finished frames make the failing one frame 4 in the message. The engine's own code, 2
    // or 1, is both returned and printed after ABI.
    s->status.frames = 3;
    c.change();
    fake_engine::script.error_text = "mundo liberado";
    EXPECT_EQ(ov_bridge::live_draw_first_picture(*s), c.code);
    EXPECT_STREQ(s->status.message, c.message);
  }
}

TEST(LiveDrawingTest, TheStatusCarriesTheWorldAndInValidationTheLatestCounter) {
  auto s = session();
  s->status.frames = 12;
  ov_bridge::LiveStatus out{};
  ov_bridge::live_status(s.get(), &out);
  EXPECT_EQ(out.world, 7u);
  EXPECT_EQ(out.frames, 12u);
  EXPECT_EQ(out.counter, 0u) << "outside validation the counter is the last step's";
  s->validation = 1;
  // In validation the status fetches the latest counter, so it shows 77 although no step has run
  // in this session.
  ov_bridge::live_status(s.get(), &out);
  EXPECT_EQ(out.counter, 77u);
  // There is no result to check: with a null session or a null target the calls only have to
  // return.
  ov_bridge::live_status(nullptr, &out);
  ov_bridge::live_status(s.get(), nullptr);
}

TEST(LiveDrawingTest, TheFrameContextIsCopiedOnlyWhole) {
  auto s = session();
  s->frame_context.words[17] = 0xABCD;
  OvFrameInput out{};
  // words[17] fills bytes 68 to 71, so a 71-byte target would lose its last byte. The call is
  // refused as a whole and leaves the word at 0 instead of copying a part.
  EXPECT_EQ(ov_bridge::live_frame_context(s.get(), &out, 71), 1);
  EXPECT_EQ(out.words[17], 0u);
  EXPECT_EQ(ov_bridge::live_frame_context(s.get(), &out, sizeof out), 0);
  EXPECT_EQ(out.words[17], 0xABCDu);
  EXPECT_EQ(ov_bridge::live_frame_context(nullptr, &out, sizeof out), 1);
  EXPECT_EQ(ov_bridge::live_pixels(nullptr), nullptr);
  EXPECT_EQ(ov_bridge::live_declared_frames(nullptr), 0u);
}

}  // namespace live_drawing_test
