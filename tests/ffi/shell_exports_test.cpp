// Front-end sessions through the exports, on the synthetic CD's legacy main
// menu: creation and its refusals, the table of sessions and its handles,
// host files, the generation, the plan of each screen, input records and
// their event records, entering, painting, drawing and copying a screen, the
// credits steps, the requests that change screens or hand out worlds, and the
// stop detail that a front-end stop leaves as the last-error text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "exports.hpp"
#include "ostvar_engine.h"
#include "shell_fixture.hpp"
#include "shell_session.hpp"
#include "state/memory_map.hpp"

namespace shell_exports_test {
namespace {

namespace mm = ov_core::memory_map;
using ffi_test::last_error;
using ffi_test::pointer;
using shell_test::byte_of;
using shell_test::data;
using shell_test::generation_of;
using shell_test::new_session;
using shell_test::request_tag;
using shell_test::set_byte;
using shell_test::set_request;

// Fixture with a world on the main menu and a session made from it, at generation 0. The helpers
// write straight into the session's memory and do not raise the generation, so a test can arrange
// any screen and still pass the generation it knows.
class ShellExports : public ::testing::Test {
 protected:
  void SetUp() override {
    world = shell_test::main_menu_world();
    session = new_session(world, surface);
    ASSERT_NE(session, 0u);
  }
  void TearDown() override {
    // The session is a handle of its own, so releasing the world alone would leave it in the
    // table.
    ov_shell_free(session);
    ov_liberar_mundo(world);
  }

  // A record that passes the checks: version 1, the pointer at 400, 300, and zeros in the rest.
  // Tests change one field at a time, so that field explains the refusal.
  OvShellInput input(std::uint32_t flags = 0) const {
    OvShellInput r{};
    r.version = 1;
    r.flags = flags;
    r.x = 400;
    r.y = 300;
    return r;
  }

  // Sets the word that a draw overwrites with its clock argument. The ASSERT sits inside a lambda,
  // so on failure it leaves the lambda only and the test runs on.
  void on_clock_word(std::uint32_t value) {
    shell_test::on_session(
        session, [&](ostvar_engine::shell::Session& s) { ASSERT_TRUE(s.memory.set_u32(mm::kFrameCounter3, value)); });
  }
  // A failed read gives 0xEEEEEEEE, which equals none of the values the tests set, so it cannot
  // pass as a good one.
  std::uint32_t clock_word() {
    std::uint32_t out = 0;
    shell_test::on_session(session, [&](ostvar_engine::shell::Session& s) {
      out = s.memory.u32(mm::kFrameCounter3).value_or(0xEEEEEEEE);
    });
    return out;
  }
  void on_pattern(const std::vector<std::uint8_t>& pattern) {
    shell_test::on_session(session, [&](ostvar_engine::shell::Session& s) {
      ASSERT_TRUE(s.memory.write(ov_core::memory_map::kBriefingTemplate, pattern));
    });
  }
  // Both coordinates are stored as 16-bit words, which is why the stage load test can match them
  // with a larger frame input value.
  void on_mouse(std::uint16_t x, std::uint16_t y) {
    shell_test::on_session(session, [&](ostvar_engine::shell::Session& s) {
      ASSERT_TRUE(s.memory.set_u16(mm::kMouseX, x));
      ASSERT_TRUE(s.memory.set_u16(mm::kMouseY, y));
    });
  }

  // Filled with 7, neither zero nor the 0xAB guard value, so the copy test can tell copied bytes
  // from untouched ones.
  std::vector<std::uint8_t> surface = std::vector<std::uint8_t>(480000, 7);
  std::uint64_t world = 0;
  std::uint64_t session = 0;
};

TEST_F(ShellExports, CreationChecksVersionArgumentsSpansAndTexts) {
  EXPECT_EQ(ov_shell_version(), 1u);
  shell_test::Spans spans;
  std::uint64_t out = 0;
  // The version decides before anything else.
  EXPECT_EQ(ov_shell_create(2, 0, nullptr, 0, nullptr, 0, nullptr), OV_ERRO_VERSAO);
  // span is the index of the list entry to replace, with -1 for none. The remaining fields give
  // the count, lengths and address that are passed and the expected code.
  struct Case {
    const char* what;
    std::uint32_t count;
    std::uint32_t surface_length;
    int span;
    std::uint32_t span_length;
    std::uint64_t span_pointer;
    std::uint32_t code;
  };
  // A real address, but with only 480,000 bytes behind it. The lengths of many MiB claimed for it
  // must be refused before anything is read.
  const std::uint64_t somewhere = pointer(surface.data());
  const Case cases[] = {
      {"ten spans", 10, 480000, -1, 0, 0, OV_ERRO_ARGUMENTO},
      {"surface of 479,999 bytes", 11, 479999, -1, 0, 0, OV_ERRO_ARGUMENTO},
      {"an asset span of 70 MiB", 11, 480000, 2, 70u << 20, somewhere, OV_ERRO_LIMITE},
      {"a null span with a length", 11, 480000, 1, 16, 0, OV_ERRO_ARGUMENTO},
      {"a span past the top of memory", 11, 480000, 1, 16, ~std::uint64_t{0} - 4, OV_ERRO_ARGUMENTO},
      {"an empty MENU bank", 11, 480000, 9, 0, 0, OV_ERRO_ARGUMENTO},
  };
  for (const Case& c : cases) {
    // Each case starts from an intact copy, so one replaced span does not carry over to the next.
    shell_test::Spans copy = spans;
    if (c.span >= 0) copy.list[static_cast<std::size_t>(c.span)] = {c.span_pointer, c.span_length, 0};
    EXPECT_EQ(ov_shell_create(1, world, copy.list.data(), c.count, surface.data(), c.surface_length, &out), c.code)
        << c.what;
  }
  // 40 and 30 MiB: the running total is over at the second span.
  shell_test::Spans big = spans;
  // Both entries name the same small buffer, so the sum has to come from the stated lengths alone.
  big.list[0] = {somewhere, 40u << 20, 0};
  big.list[1] = {somewhere, 30u << 20, 0};
  EXPECT_EQ(ov_shell_create(1, world, big.list.data(), 11, surface.data(), 480000, &out), OV_ERRO_LIMITE);
  // The banks in the wrong order.
  shell_test::Spans swapped = spans;
  // Both banks are intact and merely trade places, so the spans themselves are well formed and the
  // refusal has to come from what they hold.
  std::swap(swapped.list[9], swapped.list[10]);
  EXPECT_EQ(ov_shell_create(1, world, swapped.list.data(), 11, surface.data(), 480000, &out), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(last_error(), "MENU/INVENTE bank order");
  // A world handle that is not one, and a world without its texts.
  EXPECT_EQ(ov_shell_create(1, session, spans.list.data(), 11, surface.data(), 480000, &out), OV_ERRO_HANDLE);
  // The bare world is tried twice. With no memory loaded, reading the text table pointer fails as
  // a memory error. With the pointer present but zero, the refusal names the call that has to come
  // first.
  const std::uint64_t bare = ffi_test::new_world();
  EXPECT_EQ(ov_shell_create(1, bare, spans.list.data(), 11, surface.data(), 480000, &out), OV_ERRO_MEMORIA);
  ffi_test::Blocks blocks;
  blocks.add(mm::kTextTablePointer, std::vector<std::uint8_t>(4, 0));
  ASSERT_EQ(blocks.load(bare), OV_OK);
  EXPECT_EQ(ov_shell_create(1, bare, spans.list.data(), 11, surface.data(), 480000, &out), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(last_error(), "shell requires original TEXTES.TXT; call ov_carregar_textos");
  // No refused creation above wrote a handle.
  EXPECT_EQ(out, 0u);
  ov_liberar_mundo(bare);
}

// Sessions and worlds are released by their own calls. A handle given to the wrong call is refused
// and the object behind it stays alive.
TEST_F(ShellExports, HandlesOfSessionsAreTheirOwnKind) {
  const std::uint64_t second = new_session(world, surface);
  ASSERT_GT(second, session);
  // Sessions and worlds never answer for each other.
  EXPECT_EQ(ov_shell_free(world), OV_ERRO_HANDLE);
  std::uint32_t rules = 0;
  // The world still answers, so the wrong release just above did not touch it.
  EXPECT_EQ(ov_regras(world, &rules), OV_OK);
  EXPECT_EQ(ov_liberar_mundo(second), OV_ERRO_HANDLE);
  EXPECT_EQ(ov_shell_free(second), OV_OK);
  // A handle works for one release; the second attempt finds nothing under it.
  EXPECT_EQ(ov_shell_free(second), OV_ERRO_HANDLE);
  OvShellPlan plan;
  EXPECT_EQ(ov_shell_plan(second, 2, &plan), OV_ERRO_HANDLE);
  // The session holds a copy: releasing its world leaves it working.
  const std::uint64_t other_world = shell_test::main_menu_world();
  const std::uint64_t third = new_session(other_world, surface);
  ASSERT_EQ(ov_liberar_mundo(other_world), OV_OK);
  EXPECT_EQ(ov_shell_plan(third, 2, &plan), OV_OK);
  EXPECT_EQ(ov_shell_free(third), OV_OK);
}

// A plan tells the host what to do before entering a screen: which original routines to run and in
// which order, the mask that reports them done, and the background to load.
TEST_F(ShellExports, PlanOfEachScreen) {
  OvShellPlan plan;
  ASSERT_EQ(ov_shell_plan(session, 2, &plan), OV_OK) << last_error();
  EXPECT_EQ(plan.generation, 0u);
  EXPECT_EQ(plan.current, 1u);
  EXPECT_EQ(plan.required_count, 4u);
  // One bit for each required call: four calls give (1 << 4) - 1 = 15.
  EXPECT_EQ(plan.required_mask, 15u);
  EXPECT_EQ(plan.required_calls[0], ov_core::memory_map::kNetworkCloseAddress);
  EXPECT_EQ(plan.required_calls[1], ov_core::memory_map::kResearchResetAddress);
  EXPECT_EQ(plan.required_calls[2], ov_core::memory_map::kExperienceResetAddress);
  EXPECT_EQ(plan.required_calls[3], ov_core::memory_map::kPlayerInitAddress);
  EXPECT_STREQ(plan.background, "\\titre.pie");
  struct Case {
    std::uint32_t mode;
    std::uint8_t mission;
    std::uint32_t count;
    const char* background;
  };
  const Case cases[] = {{17, 6, 1, "\\pagemis2.pie"}, {17, 7, 1, "\\pagemis.pie"},  {23, 1, 0, "\\pagemis2.pie"},
                        {10, 1, 0, "\\credits.pie"},  {19, 1, 0, "\\ecranfin.lzs"}, {16, 1, 0, "\\titre.pie"}};
  for (const Case& c : cases) {
    // The mission number matters for screen 17, where 6 and 7 lead to different backgrounds.
    set_byte(session, mm::kMissionNumber, c.mission);
    ASSERT_EQ(ov_shell_plan(session, c.mode, &plan), OV_OK) << c.mode;
    // The session stays on the main menu throughout, so none of these screens is the current one.
    // Asking for a plan does not change the screen.
    EXPECT_EQ(plan.current, 0u) << c.mode;
    EXPECT_EQ(plan.required_count, c.count) << c.mode;
    // The mask follows the count: one call gives 1, and no calls give 0.
    EXPECT_EQ(plan.required_mask, (1u << c.count) - 1) << c.mode;
    EXPECT_STREQ(plan.background, c.background) << c.mode;
    if (c.count == 1) {
      EXPECT_EQ(plan.required_calls[0], ov_core::memory_map::kResearchRecalculateAddress);
    }
  }
  // 258 is 256 + 2. Cut down to a byte it would pass as the main menu, so the whole 32-bit value
  // has to be checked.
  for (const std::uint32_t mode : {0u, 1u, 4u, 18u, 20u, 22u, 25u, 258u})
    EXPECT_EQ(ov_shell_plan(session, mode, &plan), OV_ERRO_ARGUMENTO) << mode;
  EXPECT_EQ(ov_shell_plan(session, 2, nullptr), OV_ERRO_ARGUMENTO);
  // Four bytes into the record, the address no longer has the record's alignment, so it is refused
  // without being written to.
  EXPECT_EQ(ov_shell_plan(session, 2, reinterpret_cast<OvShellPlan*>(reinterpret_cast<char*>(&plan) + 4)),
            OV_ERRO_ARGUMENTO);
}

// First the checks on the records themselves, then what a failed and a successful input do to the
// session.
TEST_F(ShellExports, InputRecordsAreCheckedAndTheScreenStopsWithItsDetail) {
  OvShellEvent event;
  struct Case {
    const char* what;
    OvShellInput record;
    std::uint32_t code;
  };
  OvShellInput flags16 = input(16);
  OvShellInput reserved = input();
  reserved.reserved = 1;
  // Both the version and the flags are wrong here. The version code must win, since the other
  // fields only have a meaning once the version is known.
  OvShellInput version0 = input(99);
  version0.version = 0;
  OvShellInput wide = input();
  // The first value that does not fit in 16 bits. It must be refused, not cut down to 0.
  wide.x = 65536;
  OvShellInput button = input();
  // The first value that does not fit in a byte.
  button.double_click = 256;
  const Case cases[] = {{"flags 16", flags16, OV_ERRO_ARGUMENTO},
                        {"reserved 1", reserved, OV_ERRO_ARGUMENTO},
                        {"version 0 before the flags", version0, OV_ERRO_VERSAO},
                        {"x 65,536", wide, OV_ERRO_ARGUMENTO},
                        {"double click 256", button, OV_ERRO_ARGUMENTO}};
  for (const Case& c : cases) EXPECT_EQ(ov_shell_input(session, 0, &c.record, &event), c.code) << c.what;
  // The input record overlapping the event record by one byte.
  alignas(8) std::uint8_t both[600] = {};
  const OvShellInput good = input();
  // Puts a valid record at the overlapping place, so the overlap is the only thing wrong with the
  // call.
  std::memcpy(both + 528, &good, sizeof good);
  EXPECT_EQ(
      ov_shell_input(session, 0, reinterpret_cast<OvShellInput*>(both + 528), reinterpret_cast<OvShellEvent*>(both)),
      OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_shell_input(session, 0, &good, nullptr), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_shell_input(session, 1, &good, &event), OV_ERRO_GERACAO_ANTIGA);
  // A screen the front end does not serve stops with its detail as the
  // last-error text, the session as it was (the mouse not written).
  const std::uint8_t x_before = byte_of(session, mm::kMouseX);
  OvShellInput moved = input();
  moved.x = 123;
  // Written directly, as no export would enter screen 4. The records pass their checks and the
  // failure comes from the screen itself.
  set_byte(session, mm::kGameMode, 4);
  EXPECT_EQ(ov_shell_input(session, 0, &moved, &event), OV_ERRO_CAMINHO);
  EXPECT_EQ(last_error(), "shell screen is outside prepared UI modes at 0x4682bb");
  // The pointer position belongs to the input step, so finding the old value shows that a failed
  // step leaves nothing behind.
  EXPECT_EQ(byte_of(session, mm::kMouseX), x_before);
  EXPECT_EQ(generation_of(session), 0u);
  // On the main menu the pointer moves and nothing is asked of the host.
  set_byte(session, mm::kGameMode, 2);
  ASSERT_EQ(ov_shell_input(session, 0, &moved, &event), OV_OK) << last_error();
  EXPECT_EQ(byte_of(session, mm::kMouseX), 123);
  // A successful input raises the generation by one even when the host has nothing to do, so the
  // next call must pass 1.
  EXPECT_EQ(generation_of(session), 1u);
  EXPECT_EQ(event.kind, 0u);
  // The next successful front-end export empties it.
  OvShellPlan plan;
  ASSERT_EQ(ov_shell_plan(session, 2, &plan), OV_OK);
  EXPECT_EQ(last_error(), "");
}

// Works on the conversion alone, with no session. The event keeps the request's tag as its kind,
// while its value and extra depend on the tag.
TEST(ShellEvent, RequestsBecomeEventRecords) {
  using ostvar_engine::front_end::Request;
  struct Case {
    Request request;
    std::uint32_t value, extra;
  };
  // Each row is tag, value, flag and text, followed by the expected value and extra. Tag 12 with
  // value 4 gives 12 and extra 4; with the flag set and value 5 it gives 13 and extra 5. Tags 7,
  // 13 and 14 give the fixed values 1, 14 and 24.
  const Case cases[] = {
      {{0, 0, 0, {}}, 0, 0},           {{1, 3, 0, {}}, 3, 0},      {{2, 17, 0, {}}, 17, 0},
      {{3, 0, 0, {}}, 0, 0},           {{6, 13, 0, {}}, 13, 0},    {{7, 0, 0, {'a'}}, 1, 0},
      {{11, 0, 0, {'b'}}, 0, 0},       {{12, 4, 0, {'c'}}, 12, 4}, {{12, 5, 1, {'c'}}, 13, 5},
      {{13, 9, 0, {'d', 'e'}}, 14, 9}, {{14, 0, 0, {'f'}}, 24, 0}, {{10, 0, 0, {}}, 0, 0},
  };
  for (const Case& c : cases) {
    const auto e = ostvar_engine::shell::event(c.request, 5);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->generation, 5u);
    EXPECT_EQ(e->kind, c.request.tag);
    EXPECT_EQ(e->value, c.value) << int{c.request.tag};
    EXPECT_EQ(e->extra, c.extra) << int{c.request.tag};
    EXPECT_EQ(e->length, c.request.text.size());
    EXPECT_TRUE(std::equal(c.request.text.begin(), c.request.text.end(), e->payload));
    // The text is followed by a zero that length does not count, so a host may read the payload
    // either way.
    EXPECT_EQ(e->payload[c.request.text.size()], 0);
  }
  const auto full = ostvar_engine::shell::event({7, 0, 0, ov_core::Bytes(512, 'x')}, 1);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->length, 512u);
  // One byte over the largest text of 512. The conversion fails with the limit code and does not
  // cut the text.
  const auto over = ostvar_engine::shell::event({7, 0, 0, ov_core::Bytes(513, 'x')}, 1);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().code(), OV_ERRO_LIMITE);
  // Requests compare by what their tag carries.
  EXPECT_EQ((Request{1, 3, 9, {'z'}}), (Request{1, 3, 0, {}}));
  EXPECT_NE((Request{12, 3, 1, {'z'}}), (Request{12, 3, 0, {'z'}}));
  EXPECT_EQ((Request{5, 3, 1, {'z'}}), (Request{5, 0, 0, {}}));
}

// The first half checks the file table through the export. The second half uses the file store
// directly, as the screens do when they open, read and close a file.
TEST_F(ShellExports, HostFilesAreCheckedAndServeTheScreensReads) {
  std::uint64_t out = 0;
  const std::string a = "\\BRIEF\\MIS01.TXT";
  const std::vector<std::uint8_t> contents = {1, 2, 3, 4};
  // A path and its contents, each as an address and a length. The record owns neither, so both
  // buffers must outlive the call.
  const OvShellFile file{pointer(a.data()), static_cast<std::uint32_t>(a.size()), 0, pointer(contents.data()), 4, 0};
  std::vector<OvShellFile> many(65, file);
  // The session has no pending request, which would be an argument error, and the entries are all
  // equal. The limit code shows that the number of files is checked before either.
  EXPECT_EQ(ov_shell_menu_init(session, 0, many.data(), 65, &out), OV_ERRO_LIMITE);
  EXPECT_EQ(ov_shell_menu_init(session, 0, many.data(), 2, &out), OV_ERRO_ARGUMENTO) << "two equal paths";
  const std::string long_path(513, 'p');
  const std::string nul_path("a\0b", 3);
  // In order: a path of 513 bytes, a path holding a zero byte, an empty path, a null path with a
  // length, and null contents with a length. The codes below pair with these rows by index.
  const OvShellFile bad[] = {
      {pointer(long_path.data()), 513, 0, 0, 0, 0},
      {pointer(nul_path.data()), 3, 0, 0, 0, 0},
      {pointer(a.data()), 0, 0, 0, 0, 0},
      {0, 4, 0, 0, 0, 0},
      {pointer(a.data()), static_cast<std::uint32_t>(a.size()), 0, 0, 4, 0},
  };
  const std::uint32_t codes[] = {OV_ERRO_LIMITE, OV_ERRO_ARGUMENTO, OV_ERRO_ARGUMENTO, OV_ERRO_ARGUMENTO,
                                 OV_ERRO_ARGUMENTO};
  for (std::size_t i = 0; i < std::size(bad); ++i)
    EXPECT_EQ(ov_shell_menu_init(session, 0, &bad[i], 1, &out), codes[i]) << i;
  // 64 files whose paths and contents add up to 67,108,865 bytes.
  const std::vector<std::uint8_t> big(1u << 20, 9);
  std::vector<std::string> names;
  names.reserve(64);
  // F100 to F163, all different, so the duplicate check cannot be what refuses them.
  for (int i = 0; i < 64; ++i) names.push_back("F" + std::to_string(100 + i));  // 4 bytes each
  std::vector<OvShellFile> budget;
  budget.reserve(64);
  for (int i = 0; i < 64; ++i) {
    // The paths take 64 * 4 = 256 bytes. The contents take 63 * (1 MiB - 4) plus 1 MiB - 3, which
    // is 64 MiB - 255. Together they are 64 MiB + 1, so the total is over by one byte and paths
    // have to be counted in it.
    const std::uint32_t length = i == 63 ? (1u << 20) - 3 : (1u << 20) - 4;
    budget.push_back({pointer(names[static_cast<std::size_t>(i)].data()), 4, 0, pointer(big.data()), length, 0});
  }
  EXPECT_EQ(ov_shell_menu_init(session, 0, budget.data(), 64, &out), OV_ERRO_LIMITE);
  alignas(8) std::uint8_t slot[16] = {};
  EXPECT_EQ(ov_shell_menu_init(session, 0, &file, 1, reinterpret_cast<std::uint64_t*>(slot + 4)), OV_ERRO_ARGUMENTO)
      << "generation out misaligned";

  // The files as the screens read them.
  ostvar_engine::front_end::HostFiles host;
  ASSERT_TRUE(host.add(ov_core::Bytes(a.begin(), a.end()), contents));
  const ov_core::Bytes path(a.begin(), a.end());
  const ov_core::Bytes rb = {'r', 'b'};
  const ov_core::Bytes r = {'r'};
  // The file exists, so it is the mode that fails: "rb" is accepted and "r" is an error.
  const auto wrong_mode = host.open(path, r);
  ASSERT_FALSE(wrong_mode);
  EXPECT_EQ(wrong_mode.error().display(), "shell host file mode at 0x458420");
  // A file that is not there is an ordinary answer, a successful result holding false, and not an
  // error. A screen can then go on without it.
  const auto missing = host.open(ov_core::Bytes{'x'}, rb);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
  const auto unopened = host.read(1);
  ASSERT_FALSE(unopened);
  EXPECT_EQ(unopened.error().display(), "shell host read without open at 0x458420");
  ASSERT_EQ(host.open(path, rb).value_or(false), true);
  // A read returns what is left when more is asked for: 10 bytes wanted, 4 given.
  EXPECT_EQ(host.read(10).value_or(ov_core::Bytes{}), contents);
  // At the end a read succeeds with no bytes. The fallback holds one byte so that an error would
  // not look like the empty result.
  EXPECT_EQ(host.read(10).value_or(ov_core::Bytes{1}), ov_core::Bytes{});
  EXPECT_TRUE(host.close());
  // Closing ends the open state, so a second close is refused like a read without an open.
  const auto closed = host.close();
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().display(), "shell host close without open at 0x458420");
}

// Copying takes a snapshot of the picture and palette. Buffers may be larger than needed, but
// nothing is written beyond 480,000 and 768 bytes.
TEST_F(ShellExports, CopyWritesExactlyTheSurfaceAndPalette) {
  std::vector<std::uint8_t> out(500000, 0xAB);
  std::vector<std::uint8_t> palette(1000, 0xAB);
  // The palette is null as well, yet the code is the one for a small buffer, so sizes are compared
  // before addresses.
  EXPECT_EQ(ov_shell_copy(session, 0, out.data(), 479999, nullptr, 768), OV_ERRO_BUFFER_PEQUENO);
  EXPECT_EQ(ov_shell_copy(session, 0, out.data(), 480000, palette.data(), 767), OV_ERRO_BUFFER_PEQUENO);
  EXPECT_EQ(ov_shell_copy(session, 1, out.data(), 480000, palette.data(), 768), OV_ERRO_GERACAO_ANTIGA);
  // The palette would begin on the last byte of the picture. One shared byte is enough for a
  // refusal, as one output would overwrite the other.
  EXPECT_EQ(ov_shell_copy(session, 0, out.data(), 480000, out.data() + 479999, 768), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_shell_copy(session, 0, nullptr, 480000, palette.data(), 768), OV_ERRO_ARGUMENTO);
  ASSERT_EQ(ov_shell_copy(session, 0, out.data(), 500000, palette.data(), 1000), OV_OK) << last_error();
  EXPECT_TRUE(std::equal(surface.begin(), surface.end(), out.begin()));
  // The guard value right after the last written byte is still there, for the picture here and for
  // the palette below.
  EXPECT_EQ(out[480000], 0xAB);
  EXPECT_EQ(palette[768], 0xAB);
  // Copying raises nothing: the same generation works again.
  EXPECT_EQ(ov_shell_copy(session, 0, out.data(), 480000, palette.data(), 768), OV_OK);
  EXPECT_EQ(generation_of(session), 0u);
}

// These calls share one rule: a failure leaves memory, screen, generation and the caller's output
// as they were, and a success moves the generation on by one.
TEST_F(ShellExports, DrawingPaintingAndEnteringKeepTheSessionOnlyOnSuccess) {
  std::uint64_t generation = 99;
  // A failed draw puts the clock word back.
  on_clock_word(0x1234);
  set_byte(session, mm::kGameMode, 4);
  // The clock value 777 is valid and the screen is what fails. The old word must then be back, or
  // the next attempt would start from the time of a draw that never happened.
  EXPECT_EQ(ov_shell_draw(session, 0, 777, &generation), OV_ERRO_CAMINHO);
  EXPECT_EQ(last_error(), "shell screen is outside prepared UI modes at 0x4682bb");
  EXPECT_EQ(clock_word(), 0x1234u);
  // The starting value is still there, so a failed call does not write its output.
  EXPECT_EQ(generation, 99u);
  set_byte(session, mm::kGameMode, 2);
  EXPECT_EQ(ov_shell_draw(session, 3, 777, &generation), OV_ERRO_GERACAO_ANTIGA);
  EXPECT_EQ(ov_shell_draw(session, 0, 777, nullptr), OV_ERRO_ARGUMENTO);
  ASSERT_EQ(ov_shell_draw(session, 0, 777, &generation), OV_OK) << last_error();
  EXPECT_EQ(generation, 1u);
  EXPECT_EQ(clock_word(), 777u);

  std::vector<std::uint8_t> picture(480001, 0);
  EXPECT_EQ(ov_shell_paint_prepared(session, 1, picture.data(), 480001, &generation), OV_ERRO_LIMITE);
  alignas(8) std::uint8_t small[64] = {};
  // The output lies eight bytes into the picture. That address is still aligned for a 64-bit
  // value, so alignment is not what is wrong with it.
  EXPECT_EQ(ov_shell_paint_prepared(session, 1, small, 64, reinterpret_cast<std::uint64_t*>(small + 8)),
            OV_ERRO_ARGUMENTO);
  // The main menu's items over a blank picture.
  ASSERT_EQ(ov_shell_paint_prepared(session, 1, picture.data(), 480000, &generation), OV_OK) << last_error();
  EXPECT_EQ(generation, 2u);
  std::vector<std::uint8_t> out(480000, 0);
  std::vector<std::uint8_t> palette(768, 0);
  ASSERT_EQ(ov_shell_copy(session, 2, out.data(), 480000, palette.data(), 768), OV_OK);
  // The picture handed in was all zeros, so any other value must come from the items painted over
  // it.
  EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](std::uint8_t b) { return b != 0; }));

  // Entering the screen already shown changes nothing, whatever the mask.
  EXPECT_EQ(ov_shell_enter(session, 2, 2, 0, nullptr, 0, nullptr, 0, &generation), OV_OK);
  EXPECT_EQ(generation, 2u);
  // Moves the session off the main menu, so that entering screen 2 is a real change and all the
  // checks apply.
  set_byte(session, mm::kGameMode, 3);
  struct Case {
    std::uint32_t mode, mask;
    std::uint32_t length;
    std::uint32_t code;
    const char* text;
  };
  // The mask must match the plan exactly. Screen 2 needs 15, so 7 lacks one call; screen 19 needs
  // no calls, so 1 is one too many. The picture must be exactly 480,000 bytes, with a longer one
  // refused as a limit and a shorter one as incomplete.
  const Case cases[] = {
      {2, 7, 480000, OV_ERRO_CAMINHO, "shell host must complete plan.required_calls in order at 0x4682bb"},
      {19, 1, 480000, OV_ERRO_CAMINHO, "shell host must complete plan.required_calls in order at 0x4682bb"},
      {2, 15, 480001, OV_ERRO_LIMITE, "ResourceLimit"},
      {4, 0, 480000, OV_ERRO_ARGUMENTO, "InvalidArgument"},
      {19, 0, 479999, OV_ERRO_ARGUMENTO, "shell background is not a complete original surface"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ov_shell_enter(session, 2, c.mode, c.mask, picture.data(), c.length, nullptr, 0, &generation), c.code)
        << c.mode << " " << c.mask;
    EXPECT_EQ(last_error(), c.text);
  }
  EXPECT_EQ(ov_shell_enter(session, 1, 2, 15, picture.data(), 480000, nullptr, 0, &generation), OV_ERRO_GERACAO_ANTIGA);
  EXPECT_EQ(generation_of(session), 2u);
  // None of the refused entries changed the screen, and the line above shows the same for the
  // generation.
  EXPECT_EQ(byte_of(session, mm::kGameMode), 3);
  // Back to the main menu over its picture.
  ASSERT_EQ(ov_shell_enter(session, 2, 2, 15, picture.data(), 480000, nullptr, 0, &generation), OV_OK) << last_error();
  EXPECT_EQ(generation, 3u);
  EXPECT_EQ(byte_of(session, mm::kGameMode), 2);
}

// A credits step is refused while the host still owes an answer to a request, and it runs on
// screen 10 only.
TEST_F(ShellExports, CreditsNeedNoPendingRequest) {
  OvShellCredits credits;
  // Everything else about this call is valid in form, so the pending request is what refuses it.
  set_request(session, 1, 3);
  EXPECT_EQ(ov_shell_credits_frame(session, 0, 16, &credits), OV_ERRO_ARGUMENTO);
  set_request(session, 0);
  EXPECT_EQ(ov_shell_credits_frame(session, 0, 16, nullptr), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_shell_credits_frame(session, 2, 16, &credits), OV_ERRO_GERACAO_ANTIGA);
  // With the request cleared and the generation right, the call gets as far as the screen check
  // and fails there, as the session is on the main menu.
  EXPECT_EQ(ov_shell_credits_frame(session, 0, 16, &credits), OV_ERRO_CAMINHO);
  EXPECT_EQ(last_error(), "AffCredits outside mode10 at 0x417ed0");
}

// The host answers a pending request with this call. On success the request is cleared, the screen
// changes and the generation goes up; on failure the request stays and can be tried again.
TEST_F(ShellExports, MenuInitServesTheScreenRequests) {
  std::uint64_t generation = 0;
  EXPECT_EQ(ov_shell_menu_init(session, 0, nullptr, 0, &generation), OV_ERRO_ARGUMENTO) << "no request";
  set_request(session, 6, 11);
  EXPECT_EQ(ov_shell_menu_init(session, 0, nullptr, 0, &generation), OV_ERRO_ARGUMENTO) << "list screen 11";
  // Request 8 asks for the credits. It is refused from screen 16 and served from screen 2.
  set_request(session, 8);
  set_byte(session, mm::kGameMode, 16);
  EXPECT_EQ(ov_shell_menu_init(session, 0, nullptr, 0, &generation), OV_ERRO_ARGUMENTO) << "credits off the menu";
  set_byte(session, mm::kGameMode, 2);
  // The credits, with no movie among the host's files: entered all the same.
  ASSERT_EQ(ov_shell_menu_init(session, 0, nullptr, 0, &generation), OV_OK) << last_error();
  EXPECT_EQ(generation, 1u);
  EXPECT_EQ(request_tag(session), 0);
  EXPECT_EQ(byte_of(session, mm::kGameMode), 10);
  // Goes back to the menu by writing memory, which leaves the generation at 1 for the calls below.
  set_byte(session, mm::kGameMode, 2);

  // The campaign menu: entered, the request served, the generation one higher.
  set_request(session, 1, 3);
  // The credits raised the generation to 1, so 0 is now stale even though the request itself is
  // valid.
  EXPECT_EQ(ov_shell_menu_init(session, 0, nullptr, 0, &generation), OV_ERRO_GERACAO_ANTIGA);
  ASSERT_EQ(ov_shell_menu_init(session, 1, nullptr, 0, &generation), OV_OK) << last_error();
  EXPECT_EQ(generation, 2u);
  EXPECT_EQ(request_tag(session), 0);
  EXPECT_EQ(byte_of(session, mm::kGameMode), 3);
  OvShellPlan plan;
  // The session itself is on the new screen, since its plan reports screen 3 as current.
  ASSERT_EQ(ov_shell_plan(session, 3, &plan), OV_OK);
  EXPECT_EQ(plan.current, 1u);
  EXPECT_EQ(plan.generation, 2u);

  // A briefing needs a file name pattern of 14 bytes or more.
  set_request(session, 1, 17);
  std::vector<std::uint8_t> pattern(19, 'a');
  // A zero at offset 13 leaves 13 characters, one short of what is needed.
  pattern[13] = 0;
  on_pattern(pattern);
  EXPECT_EQ(ov_shell_menu_init(session, 2, nullptr, 0, &generation), OV_ERRO_ARGUMENTO);
  EXPECT_EQ(last_error(), "shell briefing filename template is shorter than14 bytes");
  pattern[13] = 'a';
  // Now the zero stands at offset 14, leaving exactly 14 characters. The length check passes and
  // the next call gets as far as probing the file.
  pattern[14] = 0;
  on_pattern(pattern);
  // The briefing's text is probed in the mode the image names; an image
  // naming "r", not the one read mode the host's files accept, is refused.
  set_byte(session, mm::kBriefingProbeMode + 1, 0);
  EXPECT_EQ(ov_shell_menu_init(session, 2, nullptr, 0, &generation), OV_ERRO_CAMINHO);
  EXPECT_EQ(last_error(), "shell host file mode at 0x458420");
  // Both briefing attempts failed without moving the generation, which is why the second could
  // pass 2 again.
  EXPECT_EQ(generation_of(session), 2u);
}

// Two calls of the campaign, each bound to a certain request and screen: the reset from the
// campaign menu and the preparation of the next stage.
TEST_F(ShellExports, CampaignRequestsAreCheckedAgainstTheScreen) {
  std::uint64_t generation = 0;
  // The request alone is not enough. It is set here while the session is on screen 2.
  set_request(session, 2, 17);
  EXPECT_EQ(ov_shell_campaign_reset(session, 0, nullptr, 0, &generation), OV_ERRO_ARGUMENTO) << "on the main menu";
  set_byte(session, mm::kGameMode, 3);
  set_request(session, 2, 13);
  // The load list reads the saved games' names through the image's table
  // of their addresses; an image without the table is refused.
  shell_test::on_session(session, [](ostvar_engine::shell::Session& s) {
    // Clears the ten 4-byte addresses of the table. The first name is then read at address 0,
    // which the image does not declare, and the error text below reports that address.
    for (std::uint32_t k = 0; k < 10; ++k) ASSERT_TRUE(s.memory.set_u32(mm::kSaveFileNames + 4 * k, 0));
  });
  EXPECT_EQ(ov_shell_campaign_reset(session, 0, nullptr, 0, &generation), OV_ERRO_MEMORIA);
  EXPECT_EQ(last_error(), "UndeclaredAccess { address: 0, size: 1 }");
  // The call failed while building the list, and neither the generation nor the screen moved.
  EXPECT_EQ(generation_of(session), 0u);
  EXPECT_EQ(byte_of(session, mm::kGameMode), 3);

  // The next stage after a won one.
  const std::string long_path(513, 'p');
  EXPECT_EQ(ov_shell_campaign_prepare(session, 0, reinterpret_cast<const std::uint8_t*>(long_path.data()), 513, nullptr,
                                      0, &generation),
            OV_ERRO_LIMITE);
  // Ten bytes with a zero after the fifth. The length is given so that the constructor does not
  // stop there.
  const std::string nul("MONDE\0.ETA", 10);
  EXPECT_EQ(ov_shell_campaign_prepare(session, 0, reinterpret_cast<const std::uint8_t*>(nul.data()), 10, nullptr, 0,
                                      &generation),
            OV_ERRO_ARGUMENTO);
  const std::string other = "\\DONNEES\\OUTRO.ETA";
  const auto* other_bytes = reinterpret_cast<const std::uint8_t*>(other.data());
  const auto other_length = static_cast<std::uint32_t>(other.size());
  // The request left from above has tag 2 and this call serves tag 4 only, so for it nothing is
  // pending.
  EXPECT_EQ(ov_shell_campaign_prepare(session, 0, other_bytes, other_length, nullptr, 0, &generation),
            OV_ERRO_ARGUMENTO)
      << "no request";
  // The preparation is served with request 4 on screen 19 after a stage that is over and won. The
  // win flag is left at 0 first, to show that it counts.
  set_request(session, 4);
  set_byte(session, mm::kGameMode, 19);
  set_byte(session, mm::kMissionResult, 1);
  set_byte(session, mm::kWinFlag, 0);
  EXPECT_EQ(ov_shell_campaign_prepare(session, 0, other_bytes, other_length, nullptr, 0, &generation),
            OV_ERRO_ARGUMENTO)
      << "a lost stage";
  set_byte(session, mm::kWinFlag, 1);
  // All conditions are met now and only the path is wrong. The session works out the next stage
  // itself and compares, so the host cannot choose another one.
  const std::uint32_t code = ov_shell_campaign_prepare(session, 0, other_bytes, other_length, nullptr, 0, &generation);
  EXPECT_EQ(code, OV_ERRO_CAMINHO);
  EXPECT_EQ(last_error(), "Campaign next ETA path mismatch at 0x46c08c");
  // The path of the next stage: on to the campaign's own routine.
  auto menu_world = ov_core::world::World::load(data().menu.clone(), ov_core::world::Clock{0, 0, 30});
  ASSERT_TRUE(menu_world);
  const auto next = ov_core::mission_entry::next_name(*menu_world);
  ASSERT_TRUE(next) << next.error().display();
  // Still generation 0 and the same request, because the refused attempts used up neither.
  EXPECT_EQ(ov_shell_campaign_prepare(session, 0, reinterpret_cast<const std::uint8_t*>(next->data()),
                                      static_cast<std::uint32_t>(next->size()), nullptr, 0, &generation),
            OV_OK)
      << last_error();
  EXPECT_EQ(generation, 1u);
  EXPECT_EQ(request_tag(session), 0);
  EXPECT_EQ(byte_of(session, mm::kGameMode), 24);  // the end of this synthetic campaign
}

// One call reports the end of several movies. The pending request tells which one was played, and
// each has its own conditions.
TEST_F(ShellExports, MovieEndsLeadBackToTheMainMenu) {
  std::uint64_t generation = 0;
  EXPECT_EQ(ov_shell_defeat_finish(session, 0, 2, &generation), OV_ERRO_ARGUMENTO);
  set_request(session, 11, 0, 0, "\\MOVIES\\PERDU.AVI");
  set_byte(session, mm::kGameMode, 19);
  set_byte(session, mm::kMissionResult, 1);
  // Everything fits the defeat movie except this flag, which marks the stage as won.
  set_byte(session, mm::kWinFlag, 1);
  EXPECT_EQ(ov_shell_defeat_finish(session, 0, 1, &generation), OV_ERRO_ARGUMENTO) << "a won stage";
  set_byte(session, mm::kWinFlag, 0);
  ASSERT_EQ(ov_shell_defeat_finish(session, 0, 1, &generation), OV_OK) << last_error();
  EXPECT_EQ(generation, 1u);
  EXPECT_EQ(byte_of(session, mm::kGameMode), 2);
  EXPECT_EQ(request_tag(session), 0);
  // The introduction played: back on the main menu.
  set_request(session, 7, 0, 0, "\\MOVIES\\INTRO.AVI");
  // The defeat movie raised the generation to 1. The introduction is finished by the same call and
  // needs no stage result of its own.
  ASSERT_EQ(ov_shell_defeat_finish(session, 1, 1, &generation), OV_OK) << last_error();
  EXPECT_EQ(generation, 2u);
  EXPECT_EQ(byte_of(session, mm::kGameMode), 2);
  EXPECT_EQ(request_tag(session), 0);
  // The session is on screen 2 after the introduction, so the final movie's request does not fit
  // the screen.
  set_request(session, 14, 0, 0, "\\MOVIES\\FIN.AVI");
  EXPECT_EQ(ov_shell_defeat_finish(session, 2, 0, &generation), OV_ERRO_ARGUMENTO) << "final movie off screen 24";
}

// Three ways from the front end to a world: a plain export, resuming a game, and loading a chosen
// stage. Here the last two are refused at their checks.
TEST_F(ShellExports, WorldsFromTheFrontEnd) {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  EXPECT_EQ(ov_shell_export_world(session, 1, &first), OV_ERRO_GERACAO_ANTIGA);
  EXPECT_EQ(ov_shell_export_world(session, 0, nullptr), OV_ERRO_ARGUMENTO);
  ASSERT_EQ(ov_shell_export_world(session, 0, &first), OV_OK) << last_error();
  ASSERT_EQ(ov_shell_export_world(session, 0, &second), OV_OK);
  EXPECT_NE(first, second);
  // Exporting only reads, so it can be repeated at the same generation, and each export gives a
  // handle that the caller has to release.
  EXPECT_EQ(generation_of(session), 0u);
  // The world holds the front end's image: its game mode through the projection.
  std::uint32_t blocks = 0;
  EXPECT_EQ(ov_quantidade_blocos(first, &blocks), OV_OK);
  EXPECT_GT(blocks, 0u);
  EXPECT_EQ(ov_liberar_mundo(first), OV_OK);
  EXPECT_EQ(ov_liberar_mundo(second), OV_OK);
  OvShellPlan plan;
  // The session goes on working after both exported worlds are released, so it did not hand over
  // its own state.
  EXPECT_EQ(ov_shell_plan(session, 2, &plan), OV_OK);

  // Resuming the game: the request and the screen must match.
  OvFrameInput in{};
  OvFrameInput out{};
  std::uint64_t resumed = 0;
  set_request(session, 5);
  // Request 5 asks to resume, but screen 14 is not one it can be resumed from.
  set_byte(session, mm::kGameMode, 14);
  EXPECT_EQ(ov_shell_resume(session, 0, &in, &resumed, &out), OV_ERRO_ARGUMENTO);
  // The output would begin inside the input record, at its eleventh word, and writing it would
  // change input still in use.
  EXPECT_EQ(ov_shell_resume(session, 0, &in, &resumed, reinterpret_cast<OvFrameInput*>(&in.words[10])),
            OV_ERRO_ARGUMENTO)
      << "overlapping frame inputs";
  EXPECT_EQ(ov_shell_resume(session, 3, &in, &resumed, &out), OV_ERRO_GERACAO_ANTIGA);

  // The stage chosen on the briefing: the mouse where the front end left it.
  set_request(session, 3);
  // The mouse check of the stage load compares the frame input with these two words.
  on_mouse(400, 300);
  const std::string path = "\\DONNEES\\MONDE01.ETA";
  const auto& cd = data().cd;
  const auto* p = reinterpret_cast<const std::uint8_t*>(path.data());
  const auto pl = static_cast<std::uint32_t>(path.size());
  // 65,936 is 65,536 + 400. Only the low 16 bits are compared with the stored x, so this matches
  // 400.
  in.words[0] = 65936;
  in.words[1] = 300;
  const std::uint32_t code =
      ov_shell_campaign_load(session, 0, p, pl, cd.monde01.data(), static_cast<std::uint32_t>(cd.monde01.size()),
                             cd.monstre.data(), static_cast<std::uint32_t>(cd.monstre.size()), &in, &resumed, &out);
  // Past the mouse check (the low 16 bits of x match): the mission entry's
  // own refusal, the briefing never confirmed.
  EXPECT_EQ(code, OV_ERRO_CAMINHO);
  EXPECT_EQ(last_error(), "Prepared mission load requires briefing confirmation at 0x42caa9");
  // One off in x, with all else as in the call above. The mouse check now refuses what got as far
  // as the mission entry before.
  in.words[0] = 401;
  EXPECT_EQ(
      ov_shell_campaign_load(session, 0, p, pl, cd.monde01.data(), static_cast<std::uint32_t>(cd.monde01.size()),
                             cd.monstre.data(), static_cast<std::uint32_t>(cd.monstre.size()), &in, &resumed, &out),
      OV_ERRO_ARGUMENTO);
  // A stage file one byte over 64 MiB (never read: the pointer only has to
  // be one that overlaps nothing else of the call).
  const auto* far = reinterpret_cast<const std::uint8_t*>(std::uintptr_t{0x10});  // NOLINT(performance-no-int-to-ptr)
  EXPECT_EQ(ov_shell_campaign_load(session, 0, p, pl, far, 67108865, cd.monstre.data(), 4, &in, &resumed, &out),
            OV_ERRO_LIMITE);
  alignas(8) std::uint8_t monsters[64] = {};
  // The output handle would be written into the monster bytes, which are input of the same call.
  EXPECT_EQ(ov_shell_campaign_load(session, 0, p, pl, nullptr, 0, monsters, 64, &in,
                                   reinterpret_cast<std::uint64_t*>(monsters + 8), &out),
            OV_ERRO_ARGUMENTO);
  EXPECT_EQ(ov_shell_campaign_load_dificuldade(session, 0, p, pl, nullptr, 0, nullptr, 0, &in, 3, &resumed, &out),
            OV_ERRO_ARGUMENTO);
  set_request(session, 5);
  // Back to the matching x, so that the mouse is not the reason for the refusal: request 5 is
  // pending and a stage load serves request 3.
  in.words[0] = 400;
  EXPECT_EQ(ov_shell_campaign_load(session, 0, p, pl, nullptr, 0, nullptr, 0, &in, &resumed, &out), OV_ERRO_ARGUMENTO)
      << "no stage requested";
  // Not one of the refused calls above raised the generation.
  EXPECT_EQ(generation_of(session), 0u);
}

// A stale generation means that the host acts on a picture of the session that is out of date, so
// it is refused before the state of the session is considered.
TEST_F(ShellExports, EveryExportThatTakesAGenerationRefusesAStaleOne) {
  std::uint64_t out = 0;
  OvShellEvent event;
  const OvShellInput in = input();
  OvShellCredits credits;
  std::vector<std::uint8_t> picture(480000), palette(768);
  OvFrameInput frame{}, frame_out{};
  const std::uint8_t path[] = {'x'};
  // The session is at 0 and every call passes 7. Several would also fail for want of a pending
  // request, so the common code shows that the generation is compared first. A new export with a
  // generation argument belongs in this list.
  const std::uint32_t codes[] = {
      ov_shell_input(session, 7, &in, &event),
      ov_shell_enter(session, 7, 3, 0, picture.data(), 480000, nullptr, 0, &out),
      ov_shell_paint_prepared(session, 7, picture.data(), 480000, &out),
      ov_shell_draw(session, 7, 0, &out),
      ov_shell_copy(session, 7, picture.data(), 480000, palette.data(), 768),
      ov_shell_credits_frame(session, 7, 0, &credits),
      ov_shell_menu_init(session, 7, nullptr, 0, &out),
      ov_shell_campaign_reset(session, 7, nullptr, 0, &out),
      ov_shell_campaign_prepare(session, 7, path, 1, nullptr, 0, &out),
      ov_shell_defeat_finish(session, 7, 0, &out),
      ov_shell_resume(session, 7, &frame, &out, &frame_out),
      ov_shell_campaign_load(session, 7, path, 1, nullptr, 0, nullptr, 0, &frame, &out, &frame_out),
      ov_shell_export_world(session, 7, &out),
  };
  for (std::size_t i = 0; i < std::size(codes); ++i) EXPECT_EQ(codes[i], OV_ERRO_GERACAO_ANTIGA) << i;
}

// At the largest 64-bit value there is no next generation. Adding one would wrap to 0 and make a
// number used long ago valid again, so calls that would raise it are refused.
TEST_F(ShellExports, AnExhaustedGenerationIsAResourceLimit) {
  std::uint64_t out = 0;
  shell_test::on_session(session, [](ostvar_engine::shell::Session& s) { s.generation = ~std::uint64_t{0}; });
  const std::uint64_t last = ~std::uint64_t{0};
  // A request that is normally served, so only the generation stands in the way.
  set_request(session, 1, 3);
  EXPECT_EQ(ov_shell_menu_init(session, last, nullptr, 0, &out), OV_ERRO_LIMITE);
  EXPECT_EQ(ov_shell_draw(session, last, 0, &out), OV_ERRO_LIMITE);
  // The refused menu call did not enter screen 3, so the limit stops it before any change is kept.
  EXPECT_EQ(byte_of(session, mm::kGameMode), 2);
  // Reading and exporting still work.
  EXPECT_EQ(ov_shell_export_world(session, last, &out), OV_OK);
  EXPECT_EQ(ov_liberar_mundo(out), OV_OK);
}

}  // namespace
}  // namespace shell_exports_test

namespace shell_exports_test {
namespace {

// The whole way through: enter the pause menu by request, ask to resume, and receive a world that
// is back in play.
TEST_F(ShellExports, ResumingFromThePauseMenuHandsOutAWorld) {
  std::uint64_t generation = 0;
  // Goes through the export and not through a direct write, so the pause screen is properly
  // entered and the generation becomes 1.
  set_request(session, 1, 16);
  ASSERT_EQ(ov_shell_menu_init(session, 0, nullptr, 0, &generation), OV_OK) << last_error();
  ASSERT_EQ(byte_of(session, mm::kGameMode), 16);
  set_request(session, 5);
  OvFrameInput in{};
  in.words[0] = 400;
  OvFrameInput out{};
  std::uint64_t resumed = 0;
  ASSERT_EQ(ov_shell_resume(session, 1, &in, &resumed, &out), OV_OK) << last_error();
  EXPECT_EQ(generation_of(session), 2u);
  EXPECT_EQ(request_tag(session), 0);
  // The frame input comes back with the x that was passed in, ready for the first step of the
  // resumed world.
  EXPECT_EQ(out.words[0], 400u);
  // A world of its own, back in play, sharing nothing with the session.
  const auto mode = ostvar_engine::with_world(
      resumed, [](ov_core::world::World& w, ostvar_engine::Registry&) -> ostvar_engine::AbiResult<std::uint8_t> {
        // Reads the mode from the resumed world itself. The fallback 0xEE is no screen used here,
        // so a failed read would not pass as 18.
        return w.memory().u8(mm::kGameMode).value_or(0xEE);
      });
  ASSERT_TRUE(mode);
  EXPECT_EQ(*mode, 18);
  EXPECT_EQ(ov_liberar_mundo(resumed), OV_OK);
  // Read after the resumed world was released: the session has moved to 18 as well, in memory of
  // its own.
  EXPECT_EQ(byte_of(session, mm::kGameMode), 18);
  // Served once: the same request is gone.
  EXPECT_EQ(ov_shell_resume(session, 2, &in, &resumed, &out), OV_ERRO_ARGUMENTO);
}

}  // namespace
}  // namespace shell_exports_test
