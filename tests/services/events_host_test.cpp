// The EVENTS host input: directory and file checks, binding into a fresh
// image, and the check of a loaded image against the host's input.
#include <gtest/gtest.h>

#include <string>

#include "services/event_paths.hpp"
#include "services/events_host.hpp"
#include "services/message_boxes.hpp"
#include "state/memory_map.hpp"
#include "support/fixture.hpp"

namespace events_host_test {

namespace {

using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::events_host::Input;
using ov_core::memory::MemoriaJogo;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Both strings go in as raw bytes, so a case can embed a NUL in either one. The default file is a
// short text for tests where only the directory or the image matters.
Input input(const std::string& directory, const std::string& file = "[EVENTS]\nA=1\n") {
  return Input{text(directory), text(file)};
}

// The legacy image with the "\EVENTS.INI" suffix the file name is made from.
MemoriaJogo fresh_image() {
  // The image covers 0x400000 up to 0x600000, which holds both strings but not the EVENTS region
  // at 0x6200000; initialize has to declare that region itself.
  MemoriaJogo mem = ov_test::image_with({{0x400000, 0x200000}});
  // The NUL is appended by hand because a std::string built from a literal drops the terminator,
  // and the file name made from this suffix must end in one.
  const Bytes suffix = text(std::string("\\EVENTS.INI") + '\0');
  EXPECT_TRUE(mem.write(ov_core::memory_map::kEventsSuffix, suffix).has_value());
  return mem;
}

// Directory and file refusals share one address and differ in the message, so the message tells
// which check stopped the call.
const EngineError kDirectoryDomain = EngineError::unported_callee("EVENTS host logical directory domain", 0x469A68);
const EngineError kFileBounds = EngineError::unported_callee("EVENTS host file bounds", 0x469A68);

TEST(EventsHostValidate, DirectoryAndFileTable) {
  struct Case {
    std::string directory;
    std::string file;
    bool ok;
    EngineError error;
  };
  // 244 is the longest accepted length: the 11 bytes of the suffix and a NUL bring the file name
  // to exactly 256 bytes.
  const std::string long_ok = "C:\\" + std::string(241, 'a');  // 244 bytes
  // The error column counts only where ok is false; accepted rows carry a filler value. Refused
  // directories cover a bare root, trailing or doubled backslashes, components ending in a dot or
  // blank, a bad drive prefix, forward slashes and a wildcard. A file may have up to 0x100000
  // bytes. The explicit length 3 keeps the text with the NUL from being cut at "a".
  const Case cases[] = {
      {"C:\\OSTVAR", "x", true, kDirectoryDomain},
      {"c:\\Jogos (1)\\Ostvar-ptbr_2.0", "x", true, kDirectoryDomain},
      {long_ok, "x", true, kDirectoryDomain},
      {long_ok + "a", "x", false, kDirectoryDomain},
      {"C:\\", "x", false, kDirectoryDomain},
      {"C:\\OSTVAR\\", "x", false, kDirectoryDomain},
      {"C:\\A\\\\B", "x", false, kDirectoryDomain},
      {"C:\\OSTVAR.", "x", false, kDirectoryDomain},
      {"C:\\OSTVAR \\B", "x", false, kDirectoryDomain},
      {"C:\\A\\..\\B", "x", false, kDirectoryDomain},
      {"C:\\.", "x", false, kDirectoryDomain},
      {"1:\\OSTVAR", "x", false, kDirectoryDomain},
      {"C;\\OSTVAR", "x", false, kDirectoryDomain},
      {"C:/OSTVAR", "x", false, kDirectoryDomain},
      {"C:\\OST*VAR", "x", false, kDirectoryDomain},
      {"C:\\OSTVAR", "", false, kFileBounds},
      {"C:\\OSTVAR", std::string("a\0b", 3), false, kFileBounds},
      {"C:\\OSTVAR", std::string(0x100001, 'a'), false, kFileBounds},
      {"C:\\OSTVAR", std::string(0x100000, 'a'), true, kFileBounds},
  };
  for (const Case& c : cases) {
    const auto r = input(c.directory, c.file).validate();
    EXPECT_EQ(r.has_value(), c.ok) << c.directory;
    // error() may be read only on a failed result, so a row that passes unexpectedly is reported
    // by the check above and skipped here.
    if (!c.ok && !r.has_value()) {
      EXPECT_EQ(r.error(), c.error) << c.directory;
    }
  }
}

TEST(EventsHostInitialize, WritesBothStringsAndTheRegion) {
  MemoriaJogo mem = fresh_image();
  const Input in = input("C:\\OSTVAR", "[E]\nk=v\n");
  ASSERT_TRUE(in.initialize(mem).has_value());
  // Both reads include the terminator: 9 characters and a NUL for the directory, 20 and a NUL for
  // the file name.
  EXPECT_EQ(mem.read_copy(0x509494, 10).value(), text(std::string("C:\\OSTVAR") + '\0'));
  EXPECT_EQ(mem.read_copy(0x509094, 21).value(), text(std::string("C:\\OSTVAR\\EVENTS.INI") + '\0'));
  // The region starts with the length as a little-endian 32-bit word. The text has 8 bytes, so 12
  // are compared.
  Bytes region = {8, 0, 0, 0};
  region.insert(region.end(), in.file.begin(), in.file.end());
  EXPECT_EQ(mem.read_copy(0x6200000, 12).value(), region);
  EXPECT_TRUE(in.verify(mem).has_value());

  // A second binding is refused.
  EXPECT_EQ(in.initialize(mem).error(),
            EngineError::unported_callee("EVENTS fresh initialization requires unbound startup", 0x469A68));
}

TEST(EventsHostInitialize, RefusesAnImageWithTheRegionOrAWrongSuffix) {
  MemoriaJogo with_region = fresh_image();
  // Installing the region alone, with neither string bound, is already enough for initialize to
  // refuse the image.
  ASSERT_TRUE(ov_core::message_boxes::install_events(with_region, text("x")).has_value());
  EXPECT_EQ(input("C:\\OSTVAR").initialize(with_region).error(),
            EngineError::unported_callee("EVENTS fresh initialization requires unbound startup", 0x469A68));

  MemoriaJogo no_suffix = ov_test::image_with({{0x400000, 0x200000}});
  EXPECT_EQ(input("C:\\OSTVAR").initialize(no_suffix).error(),
            EngineError::unported_callee("ProgInit EVENTS filename input domain", 0x474D53));

  MemoriaJogo fresh = fresh_image();
  EXPECT_EQ(input("C:\\").initialize(fresh).error(), kDirectoryDomain);
}

TEST(EventsHostVerify, NamesWhatDiffers) {
  MemoriaJogo mem = fresh_image();
  ASSERT_TRUE(input("C:\\OSTVAR", "abc").initialize(mem).has_value());
  const EngineError mismatch =
      EngineError::unported_callee("EVENTS saved logical filename mismatch or legacy unbound save", 0x469A68);
  // The first failed check decides the error: the directory's form, then the stored name, then the
  // presence of the region, then its text.
  EXPECT_EQ(input("C:\\OUTRO", "abc").verify(mem).error(), mismatch);
  EXPECT_EQ(input("C:\\OSTVAR", "abd").verify(mem).error(),
            EngineError::unported_callee("EVENTS saved input differs from declared host file", 0x469A68));
  EXPECT_EQ(input("C:\\OSTVAR", "abcd").verify(mem).error(),
            EngineError::unported_callee("EVENTS saved input differs from declared host file", 0x469A68));
  EXPECT_EQ(input("C:\\", "abc").verify(mem).error(), kDirectoryDomain);

  // Strings bound, region missing.
  MemoriaJogo strings_only = fresh_image();
  // events_filename joins the bound directory and the suffix, so the directory has to be bound
  // first. This leaves an image that passes the name check and fails on the region.
  ASSERT_TRUE(ov_core::event_paths::bind_directory(strings_only, text("C:\\OSTVAR")).has_value());
  ASSERT_TRUE(ov_core::event_paths::events_filename(strings_only).has_value());
  EXPECT_EQ(input("C:\\OSTVAR", "abc").verify(strings_only).error(),
            EngineError::unported_callee("EVENTS saved owned input missing", 0x469A68));
  // An image never bound.
  EXPECT_EQ(input("C:\\OSTVAR", "abc").verify(fresh_image()).error(), mismatch);
}

TEST(ChainEventPath, BindDirectoryBounds) {
  MemoriaJogo mem = fresh_image();
  const EngineError refused = EngineError::unported_callee("EVENTS host install-directory input", 0x474C24);
  EXPECT_EQ(ov_core::event_paths::bind_directory(mem, Bytes{}).error(), refused);
  EXPECT_EQ(ov_core::event_paths::bind_directory(mem, Bytes(245, 'a')).error(), refused);
  EXPECT_EQ(ov_core::event_paths::bind_directory(mem, Bytes{'a', 0, 'b'}).error(), refused);
  // These 244 bytes have no drive prefix and still pass, so bind_directory does not demand the
  // path form that validate does.
  ASSERT_TRUE(ov_core::event_paths::bind_directory(mem, Bytes(244, 'a')).has_value());
  EXPECT_EQ(mem.u8(ov_core::memory_map::kInstallDirectory + 244).value(), 0);
  ASSERT_TRUE(ov_core::event_paths::events_filename(mem).has_value());
  // The suffix takes the place of the directory's terminator, so byte 244 of the file name is its
  // backslash.
  EXPECT_EQ(mem.u8(ov_core::memory_map::kEventsFileName + 244).value(), '\\');
}

}  // namespace

}  // namespace events_host_test
