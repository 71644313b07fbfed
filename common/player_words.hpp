// What went wrong with a file, in the words of the player's language
// (Brazilian Portuguese): the system's error numbers, what stands at a name
// that is no regular file, and the safe reader's, the durable writer's and
// the JSON reader's refusals. Every text a player reads that says why a file
// could not be read or written takes its words from here; the developers'
// logs and the command-line tools keep the system's own English words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/file_io.hpp"
#include "common/json_reader.hpp"

namespace ov_common::player_words {

// An errno value in words: "o arquivo ou a pasta não existe", "não há
// espaço livre no disco", ... Values the table does not know read
// "o sistema recusou a operação".
std::string system_error(int error);

// What stands at a path that is no regular file, as file_io::not_regular
// names it ("a folder" → "uma pasta", "a named pipe" → "um pipe nomeado", ...).
std::string not_regular(std::string_view what);

// What is wrong after a durable write failed with `error` (an errno value or
// one of file_io's codes for what stands at the name): "há uma pasta com
// este nome", "não há espaço livre no disco".
std::string write_cause(int error);
// "PATH: " + the cause + "; nada foi gravado".
std::string write_error(const std::string& path, int error);

// The text of a read that failed, naming the file: "PATH: o arquivo ou a
// pasta não existe", "PATH: é uma pasta, não um arquivo comum; não foi
// aberto", "PATH: 2000 bytes, acima do limite de 1024 bytes; não foi lido".
std::string read_error(const std::string& path, const file_io::ReadOutcome& outcome, std::uint64_t limit);
// The same without the path in front ("o arquivo ou a pasta não existe").
std::string read_cause(const std::string& path, const file_io::ReadOutcome& outcome, std::uint64_t limit);

// Why a JSON text or file has no value (the reader's status): "não é um texto
// JSON", "aninhado em mais de 64 níveis; não foi lido", or the read's
// refusal. Names the file when `path` is not empty. Empty for a value.
std::string json_problem(const json_reader::Parsed& parsed, const std::string& path = {});

// A text without the codes a report keeps for the developers: the engine
// interface's " · ABI 12" (its ": " stays), " (código 15)", and a bare
// number in parentheses where a line ends, " (15)". "Próxima fase · ABI 15:
// sem memória" reads "Próxima fase: sem memória", "Tela do menu (3)" reads
// "Tela do menu"; "Partidas (2)/a.ovs" stays as it is.
std::string without_codes(std::string_view text);

// The words with their first letter in upper case, to begin a sentence
// ("não há espaço" → "Não há espaço"; "é uma pasta" → "É uma pasta").
std::string sentence_start(std::string words);

}  // namespace ov_common::player_words
