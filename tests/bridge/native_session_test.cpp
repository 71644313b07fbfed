// A native session over the engine library itself: a stage of the synthetic
// CD as a native data directory, its proof set recorded from the engine, then
// checked frame by frame in validation mode; a flipped digest stops it, and
// so does the digest past the end of a recording made to end with a stop.
#include "bridge/live_session.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "native_proofs.hpp"
#include "support/temp_dir.hpp"
#include "testkit/native_directory.hpp"
#include "testkit/synthetic_cd.hpp"

namespace native_session_test {

constexpr std::uint32_t kFrames = 128;  // 257 states and 128 surfaces: the smallest proof set

using Session = std::unique_ptr<ov_bridge::LiveSession, void (*)(ov_bridge::LiveSession*)>;

class NativeSessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ov_test::TempDir();
    std::string error;
    // Recorded as `ovtool mkcd --native STAGE --proof-end-stop` records it.
    ok_ = native_proofs::recorded_directory(dir_->path(), dir_->path() / "native", kFrames, error, true);
    error_ = new std::string(error);
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete error_;
  }
  void SetUp() override { ASSERT_TRUE(ok_) << *error_; }

  static Session create() {
    char text[512] = "";
    Session s(ov_bridge::live_create_with(native_proofs::library_with_version_stand_ins(),
                                          (dir_->path() / "native").c_str(), text, sizeof text),
              &ov_bridge::live_free);
    EXPECT_NE(s, nullptr) << text;
    return s;
  }

  static inline ov_test::TempDir* dir_ = nullptr;
  static inline std::string* error_ = nullptr;
  static inline bool ok_ = false;
};

TEST_F(NativeSessionTest, TheRecordedProofsHoldFrameByFrame) {
  auto s = create();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(ov_bridge::live_validation(s.get(), 1), 0);
  for (std::uint32_t f = 0; f <= kFrames; ++f)
    ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << "frame " << f << ": " << s->status.message;
  ov_bridge::LiveStatus st{};
  ov_bridge::live_status(s.get(), &st);
  EXPECT_EQ(st.frames, kFrames);
  EXPECT_EQ(st.phases_equal, 257u);
  EXPECT_EQ(st.surfaces_equal, kFrames);
  EXPECT_EQ(st.checkpoints_equal, 11u);
  EXPECT_EQ(st.phase_index, static_cast<std::int32_t>(2 * kFrames));
  EXPECT_NE(st.world, 0u);
  EXPECT_EQ(st.stopped, 0u);
  // Reading legacy memory in validation mode.
  std::uint8_t byte = 0;
  EXPECT_EQ(ov_bridge::live_read(s.get(), 0x400000, 1, &byte), 0);
  EXPECT_EQ(ov_bridge::live_read(s.get(), 0x10, 1, &byte), 3) << "no block holds address 0x10";
}

TEST_F(NativeSessionTest, AFlippedDigestStopsTheSessionWithCode5) {
  const auto native = dir_->path() / "native";
  struct Case {
    const char* file;
    std::size_t record;
    const char* message;
    std::uint32_t advances;  // the advance that stops
  };
  const Case cases[] = {
      {"states.bin", 20, "StateProofMismatch na fase 20", 10},  // phase 3 of frame 10
      {"surfaces.bin", 7, "SurfaceProofMismatch no quadro 8", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = (native / c.file).string();
    auto original = ov_common::file_io::read_regular(path, 1u << 20);
    ASSERT_TRUE(original.ok());
    auto flipped = original.bytes;
    flipped[c.record * 32 + 5] ^= 0x01;
    ASSERT_EQ(ov_common::file_io::write(path, flipped), 0);
    auto s = create();
    ASSERT_EQ(ov_common::file_io::write(path, original.bytes), 0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(ov_bridge::live_validation(s.get(), 1), 0);
    int rc = 0;
    std::uint32_t advances = 0;
    while (rc == 0 && advances <= kFrames) {
      rc = ov_bridge::live_advance(s.get(), nullptr, nullptr);
      ++advances;
    }
    EXPECT_EQ(rc, ov_bridge::kContractFailure);
    EXPECT_EQ(advances, c.advances + 1);
    EXPECT_STREQ(s->status.message, c.message);
    EXPECT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 1) << "stopped for good";
  }
}

TEST_F(NativeSessionTest, ARecordingThatEndsWithAStopIsVerifiedWholeThenStopsAtItsEnd) {
  // The tables end as `ovtool mkcd --native STAGE --proof-end-stop` ends
  // them: every phase and surface the engine drew, then a surface no frame
  // draws. With the audit over every recorded phase (as the horizon run sets
  // it), the run is verified to its last frame and stops at the next one.
  auto s = create();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(ov_bridge::live_validation(s.get(), 1), 0);
  ov_bridge::live_audit_window(s.get(), 2 * kFrames + 1 + 100);  // at most the table's phases
  EXPECT_EQ(s->audit_window, 2 * kFrames + 1);
  int rc = 0;
  std::uint32_t advances = 0;
  while (rc == 0 && advances <= kFrames + 5) {
    rc = ov_bridge::live_advance(s.get(), nullptr, nullptr);
    ++advances;
  }
  EXPECT_EQ(rc, ov_bridge::kContractFailure);
  EXPECT_EQ(advances, kFrames + 2) << "the load, the recorded frames, then the one past them";
  EXPECT_STREQ(s->status.message, "SurfaceProofMismatch no quadro 129");
  ov_bridge::LiveStatus st{};
  ov_bridge::live_status(s.get(), &st);
  EXPECT_EQ(st.phases_equal, 2 * kFrames + 1);
  EXPECT_EQ(st.surfaces_equal, kFrames);
  EXPECT_NE(st.stopped, 0u);
}

TEST_F(NativeSessionTest, TheRealLibraryIsRefusedAtItsFirstMissingFamily) {
  // Until the front-end family is in the engine library, a session over the
  // library itself is refused with the version contract's text.
  const auto table = ov_bridge::library_engine();
  if (table.shell_version != nullptr) GTEST_SKIP() << "the library has the front-end family";
  char text[512] = "";
  EXPECT_EQ(ov_bridge::live_create((dir_->path() / "native").c_str(), text, sizeof text), nullptr);
  EXPECT_STREQ(text, "Prepared shell v1 required");
}

}  // namespace native_session_test
