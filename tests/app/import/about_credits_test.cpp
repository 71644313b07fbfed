// The About panel's credits: the import's date and file count read from its
// report, what an unreadable report leaves out, and the whole text.
#include "Ostvar/import/about_credits.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace about_credits_test {
namespace {

namespace fs = std::filesystem;
using namespace ostvar::import;

// Stands in for the local zone: like the lambda further down, it takes an instant and returns an
// offset in seconds, here zero, so the expected dates do not depend on the machine's own zone.
std::int64_t utc(std::int64_t) { return 0; }

// Gives a test its own folder for reports and removes it afterwards. A test has one report at a
// time, since write() always uses the same file name.
class CreditsReport : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("about_credits_test." + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& text) {
    const fs::path path = dir_ / "importacao.json";
    // Opening truncates the previous report, and the temporary stream closes at the end of this
    // statement, so the text is in the file before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  fs::path dir_;
};

TEST(AboutCredits, InternetDateTimesAreReadWithTheirZone) {
  EXPECT_EQ(parse_internet_date_time("1970-01-01T00:00:00Z"), 0);
  // This line and the next two are one instant: 23:06:13 less three hours, and 17:06:13 plus three
  // hours, are both 20:06:13 UTC. The offset may be written with or without its colon.
  EXPECT_EQ(parse_internet_date_time("2026-12-14T20:06:13Z"), 1797278773);
  EXPECT_EQ(parse_internet_date_time("2026-12-14T23:06:13+03:00"), 1797278773);
  EXPECT_EQ(parse_internet_date_time("2026-12-14T17:06:13-0300"), 1797278773);
  EXPECT_EQ(parse_internet_date_time("2024-02-29T00:00:00Z"), 1709164800);
  // The refusals cover a missing time, a missing zone, month 13, 29 February in a common year,
  // hour 24, text after the zone, a space in place of the T, a letter among the digits and a zone
  // sign that is neither plus nor minus.
  for (const char* bad : {"", "2026-12-14", "2026-12-14T20:06:13", "2026-13-01T00:00:00Z", "2025-02-29T00:00:00Z",
                          "2026-12-14T24:00:00Z", "2026-12-14T20:06:13Zjunk", "2026-12-14 20:06:13Z",
                          "20x6-12-14T20:06:13Z", "2026-12-14T20:06:13*03:00", "ontem"}) {
    EXPECT_EQ(parse_internet_date_time(bad), std::nullopt) << bad;
  }
}

TEST(AboutCredits, TheLongDateIsInPortugueseAndInTheLocalZone) {
  EXPECT_EQ(long_date_pt_br(1797278773, utc), "14 de dezembro de 2026");
  EXPECT_EQ(long_date_pt_br(0, utc), "1 de janeiro de 1970");
  EXPECT_EQ(long_date_pt_br(1709164800, utc), "29 de fevereiro de 2024");
  // 32 days after 29 February: one day reaches 1 March, and the 31 days of March reach 1 April.
  EXPECT_EQ(long_date_pt_br(1709164800 + 86400 * 32, utc), "1 de abril de 2024");
  // Three hours west of UTC, shortly after midnight UTC is still the day before.
  EXPECT_EQ(long_date_pt_br(1709164800 + 3600, [](std::int64_t) { return -3 * 3600; }), "28 de fevereiro de 2024");
  // One second before the epoch belongs to the previous day. Division that truncates toward zero
  // would give day 0, 1 January 1970, so the day count has to round down.
  EXPECT_EQ(long_date_pt_br(-1, utc), "31 de dezembro de 1969");
}

TEST_F(CreditsReport, TheOriginPhraseTakesWhatTheReportTells) {
  struct Case {
    const char* report;
    const char* phrase;
  };
  // What remains when the report yields no date. The phrases in the table are appended to it, so
  // an empty phrase means this text alone.
  const std::string base = "importados do CD original do jogador";
  // The count needs a whole JSON number: "412" as a string and 41.5 are both left out while the
  // date stays. A date given as a number is not read either.
  const Case cases[] = {
      {R"({"importedAt":"2026-12-14T20:06:13Z","files":412})", " em 14 de dezembro de 2026 (412 arquivos)"},
      {R"({"importedAt":"2026-12-14T20:06:13Z"})", " em 14 de dezembro de 2026"},
      {R"({"importedAt":"2026-12-14T20:06:13Z","files":"412"})", " em 14 de dezembro de 2026"},
      {R"({"importedAt":"2026-12-14T20:06:13Z","files":41.5})", " em 14 de dezembro de 2026"},
      // Without a readable date, no file count either.
      {R"({"importedAt":"ontem","files":412})", ""},
      {R"({"importedAt":1797278773,"files":412})", ""},
      {R"({"files":412})", ""},
      {R"(["2026-12-14T20:06:13Z"])", ""},
      {"{not json", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(data_origin(write(c.report), utc), base + c.phrase) << c.report;
  }
  // The demo's and the tests' synthetic CDs are named for what they are.
  EXPECT_EQ(data_origin(
                write(R"({"manifestId":"ostvar-sintetico/demo","importedAt":"2026-12-14T20:06:13Z","files":9})"), utc),
            "importados do CD sintético de demonstração deste projeto em 14 de dezembro de 2026 (9 arquivos)");
  // A manifest id other than the synthetic one keeps the player's wording. As there is no date,
  // the 9 files go unmentioned.
  EXPECT_EQ(data_origin(write(R"({"manifestId":"ostvar-ptbr/1","files":9})"), utc), base);
  // A report that does not exist, and on the next line a folder in its place, give the plain
  // phrase rather than an error.
  EXPECT_EQ(data_origin((dir_ / "nenhum.json").string(), utc), base);
  EXPECT_EQ(data_origin(dir_.string(), utc), base);
}

TEST(AboutCredits, TheTextNamesTheShortCommitTheOriginWhatThisVersionAddsWhereThingsAreAndWhereToReport) {
  const std::string commit = "0123456789abcdef0123456789abcdef01234567";
  // Twelve digits are kept, and a commit shorter than that is returned whole.
  EXPECT_EQ(short_commit(commit), "0123456789ab");
  EXPECT_EQ(short_commit("abc"), "abc");
  const AboutPlaces places{"/home/j/.local/share/Ostvar-ptbr/Dados", "/home/j/.local/share/Ostvar-ptbr/Partidas"};
  const std::string text = about_credits(commit, "importados do CD original do jogador em 1 de maio de 2026", places);
  // Searching backwards from position 0 can match only at the start, so this checks a prefix.
  EXPECT_EQ(text.rfind("Ostvar para Linux, em português do Brasil.\n\n", 0), 0u);
  // The parts include the line breaks around the headings, so a changed gap between sections fails
  // here as well as a changed word.
  for (const char* part :
       {"\n\nPROCEDÊNCIA\nMotor: ",
        "\nDados: gráficos, sons, fases e música são importados do CD original do jogador em 1 de maio de 2026 e "
        "conferidos por SHA-256. O aplicativo não traz esses arquivos",
        "\nCompilação: commit 0123456789ab.\n\nRECURSOS DESTE PORT\nNão existiam no jogo de 1997: velocidade de "
        "jogo, dificuldades Fácil e Difícil (Normal é o jogo original), escalas de janela, filtro suave, atalhos "
        "configuráveis, atalhos modernos e o formato de salvamento.\n\n",
        // Where the player's things are and how to report a problem, last.
        "\n\nONDE FICAM\nDados importados: /home/j/.local/share/Ostvar-ptbr/Dados\nPartidas salvas e atalhos: "
        "/home/j/.local/share/Ostvar-ptbr/Partidas\n\nPROBLEMAS\nPara relatar um problema, abra um relato (issue) no "
        "repositório do projeto"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  // The 40-digit commit must not appear whole; the twelve digits checked above are its sole trace.
  EXPECT_EQ(text.find(commit), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - kReportAProblem.size()), kReportAProblem);
  // Commit and places are the same as before, so the different sentence about the CD's files comes
  // from the origin text alone.
  const std::string demo =
      about_credits(commit, std::string(kSyntheticOrigin) + " em 1 de maio de 2026 (9 arquivos)", places);
  EXPECT_NE(demo.find("Esse CD é feito pelo próprio projeto, para testes e demonstração, e não traz nada do jogo "
                      "original: para jogar o jogo, importe o seu CD."),
            std::string::npos);
  EXPECT_EQ(demo.find("O aplicativo não traz esses arquivos"), std::string::npos);
  // It names no implementation language.
  for (const char* word : {"C++", "Swift", "Qt", "OpenGL"}) EXPECT_EQ(text.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace about_credits_test
