/*
 * Turns error numbers, read outcomes and JSON statuses into short Portuguese phrases, and tidies
 * finished texts for display. The phrases are layered: json_problem hands an unreadable file to
 * read_error, which puts the path before read_cause, and read_cause and write_cause fall back on
 * system_error. The causes begin in lower case and have no full stop, so that they can follow
 * "PATH: "; sentence_start raises the first letter where one opens a sentence. without_codes
 * stands apart and works on any text, asking code_at at each position. No state is kept between
 * calls.
 */
#include "common/player_words.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace ov_common::player_words {

// Zero, negative and unlisted numbers all take the default phrase. On Linux EWOULDBLOCK and
// ENOTSUP share the numbers of EAGAIN and EOPNOTSUPP, so labels for them would be duplicate cases
// and would not compile there.
std::string system_error(int error) {
  switch (error) {
    case ENOENT:
      return "o arquivo ou a pasta não existe";
    case EACCES:
    case EPERM:
      return "sem permissão de acesso";
    case ELOOP:
      return "o caminho passa por links simbólicos demais; talvez um link aponte para si mesmo";
    case ENAMETOOLONG:
      return "nome de arquivo longo demais";
    case ENOSPC:
      return "não há espaço livre no disco";
    case EDQUOT:
      return "a cota de disco deste usuário acabou";
    case EROFS:
      return "o disco é somente leitura";
    case EIO:
      return "erro de leitura ou gravação no disco";
    case ENXIO:
      return "o dispositivo ou endereço não existe";
    case ENODEV:
      return "o dispositivo não existe";
    case ENOTDIR:
      return "uma parte do caminho não é uma pasta";
    case EISDIR:
      return "é uma pasta";
    case EEXIST:
      return "já existe algo com este nome";
    case ENOTEMPTY:
      return "a pasta não está vazia";
    case EBUSY:
    case ETXTBSY:
      return "o arquivo está em uso";
    case EMFILE:
    case ENFILE:
      return "arquivos abertos demais";
    case ENOMEM:
      return "memória insuficiente";
    case EFBIG:
    case EOVERFLOW:
      return "o arquivo é grande demais";
    case EXDEV:
      return "os dois nomes estão em discos diferentes";
    case EINVAL:
      return "nome ou operação inválida";
    case EAGAIN:
      return "o recurso está ocupado no momento";
    case EINTR:
      return "a operação foi interrompida";
    case ESTALE:
      return "o arquivo na rede não está mais disponível";
    case EOPNOTSUPP:
      return "operação não suportada por este sistema de arquivos";
    default:
      return "o sistema recusou a operação";
  }
}

// The match is exact, so `what` must be spelled as file_io spells it; an empty or unfamiliar text
// gets the general phrase. Each phrase carries its article because read_cause puts it straight
// after "é ".
std::string not_regular(std::string_view what) {
  if (what == "a named pipe") return "um pipe nomeado";
  if (what == "a folder") return "uma pasta";
  if (what == "a device") return "um dispositivo";
  if (what == "a socket") return "um socket";
  return "algo que não é um arquivo comum";
}

// The cases listed here win over system_error's words for the same number: EISDIR speaks of the
// name being written, and EINVAL is told as a missing file name.
std::string write_cause(int error) {
  switch (error) {
    case EISDIR:
      return "há uma pasta com este nome";
    case file_io::kLinkAtName:
      return "há um link simbólico com este nome";
    case file_io::kDeviceAtName:
      return "há um dispositivo com este nome";
    case file_io::kPipeAtName:
      return "há um pipe nomeado com este nome";
    case file_io::kSocketAtName:
      return "há um socket com este nome";
    case file_io::kOtherAtName:
      return "há algo que não é um arquivo comum com este nome";
    case EINVAL:
      return "falta o nome do arquivo";
    case file_io::kProducerStopped:
      return "não foi possível montar o conteúdo";
    default:
      // A code without a case above that is 0 or negative is no errno value, so it reads as a disk
      // error (EIO) and not as the table's default.
      return system_error(error > 0 ? error : EIO);
  }
}

std::string write_error(const std::string& path, int error) {
  return path + ": " + write_cause(error) + "; nada foi gravado";
}

// `limit` is used only for TooLarge and `path` only for the stat below, so `path` must be the one
// the outcome came from.
std::string read_cause(const std::string& path, const file_io::ReadOutcome& outcome, std::uint64_t limit) {
  using Status = file_io::ReadOutcome::Status;
  switch (outcome.status) {
    case Status::Read:
      break;
    case Status::System:
      // A socket cannot be opened at all: the system's "no such device or
      // address" says what stands there.
      if (struct stat st{}; outcome.error == ENXIO && ::stat(path.c_str(), &st) == 0) {
        // An empty `what` means there is nothing special to name; ENXIO then keeps the table's
        // words, as it does when the stat fails.
        if (const std::string_view what = file_io::not_regular(st.st_mode); !what.empty())
          return "é " + not_regular(what) + ", não um arquivo comum; não foi aberto";
      }
      return system_error(outcome.error);
    case Status::NotRegular:
      return "é " + not_regular(outcome.what) + ", não um arquivo comum; não foi aberto";
    case Status::TooLarge:
      return std::to_string(outcome.size) + " bytes, acima do limite de " + std::to_string(limit) +
             " bytes; não foi lido";
  }
  // Read breaks out to here: a file that was read has no cause.
  return {};
}

std::string read_error(const std::string& path, const file_io::ReadOutcome& outcome, std::uint64_t limit) {
  // Without this test a successful read would still give "PATH: ", since read_cause returns an
  // empty text for it.
  if (outcome.ok()) return {};
  return path + ": " + read_cause(path, outcome, limit);
}

std::string json_problem(const json_reader::Parsed& parsed, const std::string& path) {
  using Status = json_reader::Parsed::Status;
  // An empty path drops the ": " as well, so the text then begins with the problem itself.
  const std::string named = path.empty() ? std::string() : path + ": ";
  switch (parsed.status) {
    case Status::parsed:
      break;
    case Status::not_json:
      return named + "não é um texto JSON";
    case Status::too_deep:
      // The limit comes from the parse and not from kDepthLimit, so a caller's own limit is the
      // one named.
      return named + "aninhado em mais de " + std::to_string(parsed.depth_limit) + " níveis; não foi lido";
    case Status::unreadable:
      // read_error puts the path in front itself; adding `named` would say it twice.
      return read_error(path, parsed.file, parsed.size_limit);
  }
  return {};
}

namespace {

// The length of an optional minus and at least one digit at `at`; 0 when
// there are none.
std::size_t number_at(std::string_view text, std::size_t at) {
  std::size_t end = at;
  if (end < text.size() && text[end] == '-') ++end;
  // Remembers where the digits must begin, so that a minus alone is no number: "-12" gives 3, "-"
  // gives 0.
  const std::size_t digits = end;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return end > digits ? end - at : 0;
}

// The length of the code that begins at `at`, or 0.
std::size_t code_at(std::string_view text, std::size_t at) {
  // `at` must not lie past the end, or substr throws; without_codes asks only for positions inside
  // the text.
  const std::string_view rest = text.substr(at);
  for (const std::string_view opening : {std::string_view(" · ABI "), std::string_view("ABI ")}) {
    if (!rest.starts_with(opening)) continue;
    // A bare "ABI n" only at the start of a line.
    if (opening.front() == 'A' && at != 0 && text[at - 1] != '\n') continue;
    // Lengths are in bytes, and "·" takes two in UTF-8: " · ABI 15" is 8 + 2 = 10.
    const std::size_t number = number_at(text, at + opening.size());
    if (number == 0) continue;
    std::size_t length = opening.size() + number;
    // "ABI 12: text" at a line's start loses its ": " as well.
    if (opening.front() == 'A' && text.substr(at + length).starts_with(": ")) length += 2;
    return length;
  }
  // " (código 15)" matches the first opening too, finds no digit after it and goes on to the
  // second.
  for (const std::string_view opening : {std::string_view(" ("), std::string_view(" (código ")}) {
    if (!rest.starts_with(opening)) continue;
    const std::size_t number = number_at(text, at + opening.size());
    if (number == 0) continue;
    const std::size_t close = at + opening.size() + number;
    if (close >= text.size() || text[close] != ')') continue;
    // A bare number only where a line ends ("Tela do menu (15)"), so that a
    // name such as "Partidas (2)/a.ovs" keeps its own.
    const std::size_t after = close + 1;
    // A size of 2 marks the bare form; the "código" form is cut anywhere in a line. For " (15)" at
    // the end of a text, `close` is at + 4 and the result is 5.
    if (opening.size() == 2 && after < text.size() && text[after] != '\n') continue;
    return after - at;
  }
  return 0;
}

}  // namespace

// Line starts are judged on the source text, not on what is left in `out`: in "ABI 1: ABI 2: x"
// the second code follows a space and stays. Characters stay whole in the byte-by-byte copy
// because every code begins and ends with an ASCII byte.
std::string without_codes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (const std::size_t code = code_at(text, at); code != 0) {
      at += code;
      continue;
    }
    out += text[at++];
  }
  return out;
}

std::string sentence_start(std::string words) {
  if (words.empty()) return words;
  const auto first = static_cast<unsigned char>(words[0]);
  if (first >= 'a' && first <= 'z') {
    words[0] = static_cast<char>(first - ('a' - 'A'));
  } else if (first == 0xC3 && words.size() > 1) {
    // The lower-case letters of Latin-1 in UTF-8 (à ... þ, not ÷) lie 0x20
    // above their capitals.
    const auto second = static_cast<unsigned char>(words[1]);
    // "é" is C3 A9 and becomes C3 89, "É". 0xBF (ÿ) is left alone because its capital lies outside
    // Latin-1.
    if (second >= 0xA0 && second <= 0xBE && second != 0xB7) words[1] = static_cast<char>(second - 0x20);
  }
  return words;
}

}  // namespace ov_common::player_words
