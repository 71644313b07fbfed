// How every ovtool command reads its arguments: numbers in decimal digits
// (words of memory also in 0x hex), option words never taken as values or
// folders, stage names never paths, and each refusal naming the option.
#include "ovtool_support/arguments.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ovtool_support/run_frames.hpp"
#include "ovtool_support/startup_image.hpp"
#include "support/temp_dir.hpp"

namespace ovtool {
namespace arguments_test {
namespace {

// The top of the 32-bit range, passed as the upper bound in rows that don't test a narrower one:
// 4294967295 is still read, 4294967296 is too large.
constexpr std::uint32_t kMost = 0xFFFFFFFF;

// Each row goes through read_number with its own range and digit rule under the fixed name
// --frames, so one table covers what the commands otherwise reach through many different options.
TEST(ArgumentsTest, NumbersAreReadOneWayForEveryOption) {
  struct Case {
    std::string_view text;
    // Both bounds are inclusive: "0" passes with least 0 and is too small with least 1, while "3"
    // is too large with most 2.
    std::uint32_t least;
    std::uint32_t most;
    Digits digits;
    std::optional<std::uint32_t> value;  // nothing: refused
    std::string_view why;                // what the refusal says
  };
  // 18446744073709551617 is 2^64 + 1, which would wrap round to 1 in 64-bit arithmetic, so that
  // row holds the reader to noticing overflow while it gathers digits. "-0" is refused for its
  // sign, not its value, and "0x" for having no digit after the prefix.
  const Case cases[] = {
      {"16", 0, kMost, Digits::decimal, 16, ""},
      {"0", 0, kMost, Digits::decimal, 0, ""},
      {"007", 0, kMost, Digits::decimal, 7, ""},
      {"4294967295", 0, kMost, Digits::decimal, 4294967295u, ""},
      {"0x10", 0, kMost, Digits::decimal, std::nullopt, "not a number in decimal digits"},
      {"1e3", 0, kMost, Digits::decimal, std::nullopt, "not a number in decimal digits"},
      {"+5", 0, kMost, Digits::decimal, std::nullopt, "not a number in decimal digits"},
      {" 5", 0, kMost, Digits::decimal, std::nullopt, "not a number in decimal digits"},
      {"5 ", 0, kMost, Digits::decimal, std::nullopt, "not a number in decimal digits"},
      {"1.5", 0, kMost, Digits::decimal, std::nullopt, "not a number in decimal digits"},
      {"", 0, kMost, Digits::decimal, std::nullopt, "not a number in decimal digits"},
      {"NaN", 0, kMost, Digits::decimal, std::nullopt, "not a number in decimal digits"},
      {"--mode", 0, kMost, Digits::decimal, std::nullopt, "not a number in decimal digits"},
      {"-5", 0, kMost, Digits::decimal, std::nullopt, "negative"},
      {"-0", 0, kMost, Digits::decimal, std::nullopt, "negative"},
      {"4294967296", 0, kMost, Digits::decimal, std::nullopt, "too large"},
      {"18446744073709551617", 0, kMost, Digits::decimal, std::nullopt, "too large"},
      {"3", 0, 2, Digits::decimal, std::nullopt, "too large"},
      {"0", 1, kMost, Digits::decimal, std::nullopt, "too small"},
      // Words of memory: decimal or 0x hex, and nothing else.
      {"0x4E2F78", 0, kMost, Digits::decimal_or_hex, 0x4E2F78, ""},
      {"0XffFFffFF", 0, kMost, Digits::decimal_or_hex, 0xFFFFFFFF, ""},
      {"41", 0, kMost, Digits::decimal_or_hex, 41, ""},
      {"0x100000000", 0, kMost, Digits::decimal_or_hex, std::nullopt, "too large"},
      {"0x100", 0, 0xFF, Digits::decimal_or_hex, std::nullopt, "too large"},
      {"0x", 0, kMost, Digits::decimal_or_hex, std::nullopt, "not a number in decimal digits or 0x hex"},
      {"0xg1", 0, kMost, Digits::decimal_or_hex, std::nullopt, "not a number in decimal digits or 0x hex"},
      {"1e3", 0, kMost, Digits::decimal_or_hex, std::nullopt, "not a number in decimal digits or 0x hex"},
      {"-1", 0, kMost, Digits::decimal_or_hex, std::nullopt, "negative"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto value = read_number("--frames", c.text, c.least, c.most, error, c.digits);
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    // An accepted number must leave the error text empty. The refusal check below is skipped,
    // since such a row has no reason to compare.
    if (c.value) {
      EXPECT_EQ(error, "") << c.text;
      continue;
    }
    // The option, the value as given and what is wrong, then what the option takes.
    EXPECT_EQ(error.rfind("--frames \"" + std::string(c.text) + "\": " + std::string(c.why) + " (--frames takes " +
                              std::to_string(c.least) + " to " + std::to_string(c.most),
                          0),
              0u)
        << error;
  }
}

TEST(ArgumentsTest, AnOptionWordIsNeverAValueNorAFolder) {
  // A dash followed by at least one more character makes an option word, so "-5" counts as one
  // even though it looks like a number.
  for (const std::string_view word : {"--sounds", "--campaign", "--demo", "-x", "--", "-5"})
    EXPECT_TRUE(is_option_word(word)) << word;
  // A lone "-" is an ordinary value, and so is a word whose dash is not its first character. This
  // is why ./--sounds works as the way to write a folder named --sounds.
  for (const std::string_view word : {"-", "cd", "./--sounds", "", "x-y"}) EXPECT_FALSE(is_option_word(word)) << word;

  struct Case {
    std::vector<std::string_view> args;  // the option first
    std::optional<std::string_view> value;
    // The start of the expected message; a row may stop before the hint that follows it, as the
    // "-x" row does.
    std::string_view error;
  };
  // A missing value and an empty one are told apart: {"--saves"} ends at "needs a folder", while
  // {"--saves", ""} goes on to say that an empty name names none.
  const Case cases[] = {
      {{"--saves", "saves"}, "saves", ""},
      {{"--saves", "./--png-dir"}, "./--png-dir", ""},
      {{"--saves", "-"}, "-", ""},
      {{"--saves"}, std::nullopt, "--saves needs a folder"},
      {{"--saves", ""}, std::nullopt, "--saves needs a folder; an empty name names none"},
      {{"--saves", "--png-dir", "x"},
       std::nullopt,
       "--saves needs a folder, not the option word \"--png-dir\" (a name that starts with '-' is written "
       "./--png-dir)"},
      {{"--saves", "-x"}, std::nullopt, "--saves needs a folder, not the option word \"-x\""},
  };
  for (const Case& c : cases) {
    const Args args(c.args.begin(), c.args.end());
    // take_value gets the index of the option and moves it on to the value it took. With
    // {"--saves", "saves"} it goes from 0 to 1; on a refusal it stays at 0.
    std::size_t i = 0;
    std::string error;
    const auto value = take_value(args, i, "a folder", error);
    EXPECT_EQ(value, c.value) << c.args.size();
    EXPECT_EQ(i, value ? 1u : 0u);
    // rfind with position 0 can match only at the very start, so this is a "begins with" test. An
    // accepted row has an empty prefix, which matches whatever the text is; there the value and
    // the index decide.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

// check_positionals gets the names of the places in order, DIR then OUT, and uses them to say
// which one is missing or empty.
TEST(ArgumentsTest, PositionalsAreNamedWhenMissingOrWrong) {
  struct Case {
    std::vector<std::string_view> given;
    // How many of the two names must be given. With 1, {"cd"} is enough and OUT may be left out;
    // with 2, the same words give "OUT is missing". A third word is unexpected because only two
    // names exist.
    std::size_t required;
    bool fits;
    std::string_view error;
  };
  const Case cases[] = {
      {{"cd", "out.png"}, 2, true, ""},
      {{"cd"}, 1, true, ""},
      {{}, 2, false, "DIR is missing"},
      {{"cd"}, 2, false, "OUT is missing"},
      {{"--sounds"}, 1, false, "unknown option \"--sounds\""},
      {{"cd", "--"}, 1, false, "unknown option \"--\""},
      {{"cd", "-x"}, 1, false, "unknown option \"-x\" (a file or folder whose name starts with '-' is written ./-x)"},
      {{"", "out.png"}, 2, false, "DIR is empty"},
      {{"cd", "out.png", "more"}, 2, false, "unexpected argument \"more\""},
  };
  for (const Case& c : cases) {
    const Args given(c.given.begin(), c.given.end());
    std::string error;
    EXPECT_EQ(check_positionals(given, {"DIR", "OUT"}, c.required, error), c.fits) << c.error;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(ArgumentsTest, AStageIsAFileOfTheWorldFolderNeverAPath) {
  // Letter case does not matter here: monde17c.eta passes just as the upper-case names do.
  for (const std::string_view stage : {"MONDE01.ETA", "MONDE09B.ETA", "monde17c.eta"}) {
    std::string error;
    EXPECT_TRUE(check_stage_name("--stage", stage, error)) << stage << ": " << error;
  }
  // Kept in a named string because the list below holds only a view of it, which must stay valid
  // through the whole loop.
  const std::string long_name(5000, 'A');
  for (const std::string_view stage :
       {std::string_view(".."), std::string_view("../../x"), std::string_view("../../../../etc/passwd"),
        std::string_view("WORLD/MONDE01.ETA"), std::string_view(""), std::string_view(long_name)}) {
    std::string error;
    // The option name differs from the loop above, so the message check also proves that the name
    // passed in is the one reported.
    EXPECT_FALSE(check_stage_name("--native", stage, error)) << stage;
    EXPECT_EQ(error.rfind("--native \"", 0), 0u) << error;
    // Searched for anywhere rather than at the start, since the quoted value, whose length varies,
    // stands between the option name and these words.
    EXPECT_NE(error.find(": não é o nome de uma fase (um arquivo da pasta WORLD"), std::string::npos) << error;
    EXPECT_LT(error.size(), 200u) << "a long name is shown cut";
  }
}

TEST(ArgumentsTest, AValueIsQuotedAsTheTerminalCanShowIt) {
  // As the window programs show a value: control bytes as '?', a long one
  // cut after 60 bytes with its length.
  EXPECT_EQ(quoted_value("MONDE01.ETA"), "\"MONDE01.ETA\"");
  // Only the control bytes are replaced, one '?' for each. The rest of the escape sequence, [31m,
  // is printable and stays, harmless without its leading escape byte.
  EXPECT_EQ(quoted_value("a\x1b[31mred\a"), "\"a?[31mred?\"");
  // 80 bytes are more than a cut value keeps, yet they are shown whole: the length at which
  // cutting starts is not the 60 bytes that remain after it.
  EXPECT_EQ(quoted_value(std::string(80, 'x')), "\"" + std::string(80, 'x') + "\"");
  EXPECT_EQ(quoted_value(std::string(5000, 'x')), "\"" + std::string(60, 'x') + "…\" (5000 caracteres)");
}

// A message carrying a file or folder name reaches the terminal with no
// control byte and no name thousands of characters long.
TEST(ArgumentsTest, AMessageIsShownAsTheTerminalCanShowIt) {
  // 5 bytes of "/tmp/" and 4995 of 'x' make 5000.
  const std::string long_path = "/tmp/" + std::string(4995, 'x');
  struct Case {
    std::string message;
    std::string shown;
  };
  // In the long row "/INSTALHD/OSTVAR.EXE" adds 20 bytes to the 5000, hence 5020, and the 60 kept
  // are "/tmp/" plus 55 'x'. Only the path is cut; the reason after it survives whole. The last
  // row shows that text already quoted passes through unchanged.
  const Case cases[] = {
      {"cd/INSTALHD/OSTVAR.EXE: No such file or directory", "cd/INSTALHD/OSTVAR.EXE: No such file or directory"},
      {"e\x1b[31mx/INSTALHD/OSTVAR.EXE: No such file", "e?[31mx/INSTALHD/OSTVAR.EXE: No such file"},
      {"a\tb\nc\x7f", "a?b?c?"},
      {long_path + "/INSTALHD/OSTVAR.EXE: File name too long",
       "\"/tmp/" + std::string(55, 'x') + "…\" (5020 caracteres): File name too long"},
      {"unknown command " + quoted_value("a\x1b[31mred\a"), "unknown command \"a?[31mred?\""},
  };
  for (const Case& c : cases) EXPECT_EQ(shown_message(c.message), c.shown);
}

// Each option is given once; a second --frames is found, whatever stands
// between, and values and single-dash words are never taken for options.
TEST(ArgumentsTest, AnOptionGivenTwiceIsFound) {
  struct Case {
    std::vector<std::string_view> args;
    std::optional<std::string_view> twice;
  };
  // The --mode row also repeats its value "play", and the row after the accepted one repeats "cd";
  // neither may be reported, only words that are options by name.
  const Case cases[] = {
      {{"cd", "--stage", "MONDE01.ETA", "--frames", "2", "--frames", "5"}, "--frames"},
      {{"cd", "--stage", "A", "--stage", "B"}, "--stage"},
      {{"cd", "--sounds", "--frames", "1", "--sounds"}, "--sounds"},
      {{"cd", "--mode", "play", "--validation", "--mode", "play"}, "--mode"},
      {{"cd", "--stage", "MONDE01.ETA", "--frames", "2", "--input", "a.txt"}, std::nullopt},
      {{"cd", "cd", "-x", "-x", "--", "--"}, std::nullopt},  // unknown words the commands refuse by name
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    const Args args(c.args.begin(), c.args.end());
    EXPECT_EQ(repeated_option(args), c.twice) << c.args.size();
  }
}

TEST(ArgumentsTest, AStageNameGivesTheFileAsTheWorldFolderHoldsIt) {
  struct Case {
    std::string_view given;
    std::string_view file;
  };
  const Case cases[] = {{"MONDE01.ETA", "MONDE01.ETA"},
                        {"monde01.eta", "MONDE01.ETA"},
                        {"MONDE09b.ETA", "MONDE09B.ETA"},
                        {"Monde17C.Eta", "MONDE17C.ETA"}};
  for (const Case& c : cases) {
    std::string error;
    // The expected name is wrapped in an optional so that a refused name fails the comparison
    // instead of being dereferenced.
    EXPECT_EQ(stage_file("--stage", c.given, error), std::optional<std::string>(c.file)) << error;
  }
  std::string error;
  // This name differs from the accepted MONDE09B.ETA only in its letter, so having the right shape
  // is not enough.
  EXPECT_FALSE(stage_file("--stage", "MONDE09E.ETA", error));
  EXPECT_EQ(error.rfind("--stage \"MONDE09E.ETA\": não é o nome de uma fase", 0), 0u) << error;
}

// A folder a command writes into is a folder, a link to one, or a name where
// nothing stands yet; a link that leads nowhere or a file is refused by name
// before anything is written.
TEST(ArgumentsTest, AFolderToWriteIntoIsOneOrNothingYet) {
  const ov_test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "folder");
  dir.put("file", ov_core::Bytes{1});
  std::filesystem::create_directory_symlink(dir.path() / "folder", dir.path() / "to-folder");
  // Nothing called "nowhere" is ever created, which is what makes this link dangle.
  std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  std::filesystem::create_symlink(dir.path() / "file", dir.path() / "to-file");
  struct Case {
    std::string name;
    std::string_view why;  // empty: taken
  };
  // "new/deeper" is taken although its parent does not exist either. "dangling" also has nothing
  // behind it, but the link itself stands there, so it is not treated as a free name.
  const Case cases[] = {
      {"folder", ""},
      {"to-folder", ""},
      {"new", ""},
      {"new/deeper", ""},
      {"dangling", ": a symbolic link that leads nowhere; name a folder, or a name where nothing stands yet"},
      {"file", ": not a folder; name a folder, or a name where nothing stands yet"},
      {"to-file", ": a symbolic link to something that is not a folder; name a folder"},
  };
  for (const Case& c : cases) {
    const std::string path = dir / c.name;
    std::string error;
    EXPECT_EQ(check_folder_to_write("DATADIR", path, error), c.why.empty()) << c.name << ": " << error;
    if (c.why.empty()) continue;
    EXPECT_EQ(error.rfind("DATADIR \"" + path + "\"" + std::string(c.why), 0), 0u) << error;
  }
  // The names are the five entries set up above. "new" was accepted by the check, so its absence
  // here shows that accepting a folder does not create it.
  EXPECT_EQ(dir.names(), (std::set<std::string>{"dangling", "file", "folder", "to-file", "to-folder"}))
      << "the check writes nothing";
}

// The options of `step`, `save`, `census` and the others that run frames go
// through the same reader: the same refusal for the same fault.
TEST(ArgumentsTest, TheRunOptionsRefuseAsTheReaderDoes) {
  struct Case {
    std::vector<std::string_view> args;
    std::string_view error;
  };
  // --fill-byte 0x100 is refused as too large, not as a bad number, so that option does read hex.
  // In the row without a folder, "1" belongs to --frames and cannot stand in for DIR.
  const Case cases[] = {
      {{"cd", "--frames", "0x10"}, "--frames \"0x10\": not a number in decimal digits"},
      {{"cd", "--frames", "1e3"}, "--frames \"1e3\": not a number in decimal digits"},
      {{"cd", "--frames", "4294967296"}, "--frames \"4294967296\": too large"},
      {{"cd", "--frames", "1", "--mode", "3"}, "--mode \"3\": too large (--mode takes 0 to 2)"},
      {{"cd", "--frames"}, "--frames needs a number (--frames takes 0 to 4294967295)"},
      {{"cd", "--frames", "1", "--fill-byte", "0x100"}, "--fill-byte \"0x100\": too large"},
      {{"cd", "--frames", "1", "--stage", "../x"}, "--stage \"../x\": não é o nome de uma fase"},
      {{"cd", "--frames", "1", "--stage", "--effects"}, "--stage needs a stage name such as MONDE01.ETA, not"},
      {{"--frames", "1", "--effects"}, "DIR is missing"},
      {{"-x", "--frames", "1"}, "unknown option \"-x\""},
      {{"cd"}, "--frames is missing"},
  };
  for (const Case& c : cases) {
    const Args args(c.args.begin(), c.args.end());
    std::string error;
    EXPECT_FALSE(parse_run_options(args, false, error)) << c.error;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
  // The memory words take hex; the counts do not.
  std::string error;
  const Args words = {"cd", "--frames", "30", "--thread-word", "0x1234", "--ai-seed", "17"};
  const auto options = parse_run_options(words, false, error);
  // Asserted rather than expected, because the lines below dereference the options.
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->frames, 30u);
  EXPECT_EQ(options->settings.thread_word, 0x1234u);
  EXPECT_EQ(options->settings.ai_seed, 17u);
}

}  // namespace
}  // namespace arguments_test
}  // namespace ovtool
