/*
 * Builds the text of the about box and the phrase in it that tells where the game data came from.
 * The phrase is made from an import report: its manifest id picks the wording, and its timestamp
 * is parsed to seconds since 1970, shifted to local time and turned back into a calendar date. The
 * credits then test how that phrase begins to choose the matching explanation, so both steps must
 * use the same constant.
 */
#include "Ostvar/import/about_credits.hpp"

#include <array>
#include <cctype>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "common/json_reader.hpp"

namespace ostvar::import {

namespace {

// An import report is a few lines of JSON.
constexpr std::uint64_t kReportLimit = 1 << 20;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2 ? 1 : 0;
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // falls in era -1, with yoe 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // With March as month 0, the fraction gives the days before a month: April gives (153 + 2) / 5 =
  // 31.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 moves day 0 from 0000-03-01 to 1970-01-01, which comes out as 4 * 146097 + 135080 -
  // 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Inverse of days_from_civil, going through the same 400-year eras and March-based years.
Civil civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. The last term matters on an era's final day:
  // 146096 gives 145999 / 365 = 399, where 146000 would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, as it indexes the table.
unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr std::array<unsigned, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// `count` decimal digits at `at`; none when any is not a digit.
std::optional<unsigned> digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    // The cast is needed because isdigit is undefined for negative char values, which bytes of
    // UTF-8 text can be.
    if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return value;
}

constexpr std::array<const char*, 12> kMonths{"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                                              "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};

}  // namespace

// Strict form: fractional seconds are refused, as is a missing zone. The result is in seconds
// since 1970, UTC.
std::optional<std::int64_t> parse_internet_date_time(std::string_view t) {
  // YYYY-MM-DDTHH:MM:SS then Z or an offset.
  if (t.size() < 20 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != 't') || t[13] != ':' || t[16] != ':') {
    return std::nullopt;
  }
  const auto y = digits(t, 0, 4), mo = digits(t, 5, 2), d = digits(t, 8, 2);
  const auto h = digits(t, 11, 2), mi = digits(t, 14, 2), s = digits(t, 17, 2);
  if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
  // The month is checked before days_in_month uses it as an index. 29 February passes in 2024 but
  // not in 2023, and a leap second written as 60 is refused.
  if (*mo < 1 || *mo > 12 || *d < 1 || *d > days_in_month(*y, *mo) || *h > 23 || *mi > 59 || *s > 59) {
    return std::nullopt;
  }
  std::int64_t offset = 0;
  const std::string_view zone = t.substr(19);
  if (zone == "Z" || zone == "z") {
    offset = 0;
  } else if ((zone.size() == 6 && zone[3] == ':') || zone.size() == 5) {
    if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
    // Counting the minutes from the end serves both +hh:mm and +hhmm.
    const auto oh = digits(zone, 1, 2), om = digits(zone, zone.size() - 2, 2);
    if (!oh || !om || *oh > 23 || *om > 59) return std::nullopt;
    offset = (zone[0] == '-' ? -1 : 1) * static_cast<std::int64_t>(*oh * 3600 + *om * 60);
  } else {
    return std::nullopt;
  }
  // The offset is subtracted to reach UTC: 00:30 at +01:00 is 23:30 of the day before.
  return days_from_civil(*y, *mo, *d) * 86400 + *h * 3600 + *mi * 60 + *s - offset;
}

std::string long_date_pt_br(std::int64_t seconds, const std::function<std::int64_t(std::int64_t)>& utc_offset) {
  // The offset is asked for the instant being shown, so it can follow daylight saving time;
  // without a function the date is in UTC.
  const std::int64_t local = seconds + (utc_offset ? utc_offset(seconds) : 0);
  // Rounds down for times before 1970 as well: -1 gives day -1, 31 December 1969, where plain
  // division would give day 0.
  const std::int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
  const Civil c = civil_from_days(days);
  return std::to_string(c.day) + " de " + kMonths[c.month - 1] + " de " + std::to_string(c.year);
}

// Each early return gives the phrase as built so far, so a report that is not an object still
// yields usable words. A missing or invalid date also drops the file count.
std::string data_origin(const std::string& report_path, const std::function<std::int64_t(std::int64_t)>& utc_offset) {
  std::string phrase = "importados do CD original do jogador";
  const auto parsed = ov_common::json_reader::read(report_path, kReportLimit, "an import report");
  const nlohmann::json& report = parsed.value;
  if (!report.is_object()) return phrase;
  const auto id = report.find("manifestId");
  if (id != report.end() && id->is_string() && id->get<std::string>().rfind(kSyntheticManifestPrefix, 0) == 0) {
    phrase = kSyntheticOrigin;
  }
  const auto at = report.find("importedAt");
  if (at == report.end() || !at->is_string()) return phrase;
  const auto when = parse_internet_date_time(at->get<std::string>());
  if (!when) return phrase;
  phrase += " em " + long_date_pt_br(*when, utc_offset);
  const auto files = report.find("files");
  // The unsigned case is read separately so that a count above the signed 64-bit range is not
  // turned negative.
  if (files != report.end() && files->is_number_integer()) {
    phrase += " (" +
              (files->is_number_unsigned() ? std::to_string(files->get<std::uint64_t>())
                                           : std::to_string(files->get<std::int64_t>())) +
              " arquivos)";
  }
  return phrase;
}

// substr stops at the end, so a shorter commit is kept whole.
std::string short_commit(std::string_view commit) { return std::string(commit.substr(0, 12)); }

std::string about_credits(std::string_view commit, std::string_view origin, const AboutPlaces& places) {
  std::string text;
  text += "Ostvar para Linux, em português do Brasil.\n\n";
  text +=
      "O jogo original saiu para PC em 1997. Este aplicativo é um projeto independente, sem nenhum vínculo com "
      "os criadores ou a editora do jogo original.\n\n";
  text += "PROCEDÊNCIA\n";
  text +=
      "Motor: reescrito por engenharia reversa do programa original e conferido com ele em testes de "
      "comparação.\n";
  text += "Dados: gráficos, sons, fases e música são ";
  text += origin;
  // Only the start is compared, because data_origin may have added a date and a file count after
  // the phrase.
  if (origin.rfind(kSyntheticOrigin, 0) == 0) {
    text +=
        " e conferidos por SHA-256. Esse CD é feito pelo próprio projeto, para testes e demonstração, e não traz "
        "nada do jogo original: para jogar o jogo, importe o seu CD.\n";
  } else {
    text +=
        " e conferidos por SHA-256. O aplicativo não traz esses arquivos, só as tabelas derivadas que os "
        "descrevem e conferem.\n";
  }
  text += "Compilação: commit " + short_commit(commit) + ".\n\n";
  text += "RECURSOS DESTE PORT\n";
  text +=
      "Não existiam no jogo de 1997: velocidade de jogo, dificuldades Fácil e Difícil (Normal é o jogo original), "
      "escalas de janela, filtro suave, atalhos configuráveis, atalhos modernos e o formato de salvamento.\n\n";
  text += "ONDE FICAM\n";
  text += "Dados importados: " + places.data + "\n";
  text += "Partidas salvas e atalhos: " + places.saves + "\n\n";
  text += "PROBLEMAS\n";
  text += kReportAProblem;
  return text;
}

}  // namespace ostvar::import
