// The reply envelope the application hands the research page.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Ostvar/research/reply_envelope.hpp"

namespace reply_envelope_test {
namespace {

using nlohmann::json;
using ostvar::research::receive_call;
using ostvar::research::reply_envelope;

// Compares whole JSON objects, so a missing or extra key fails a case just as a wrong value does.
TEST(ReplyEnvelope, WithAndWithoutIdCommitAndError) {
  struct Case {
    const char* name;
    // The optional keeps "no id" apart from "an id that is null": std::nullopt yields nativeUpdate
    // and no id key, while json(nullptr) yields an id key holding null.
    std::optional<json> id;
    json value;
    // An error text turns ok false and is added next to playback, which is still sent.
    std::optional<std::string> error;
    // A commit ends up inside playback, not beside it. With std::nullopt the key is removed, so
    // {"commit": "stale"} comes back as an empty object.
    std::optional<std::string> commit;
    json envelope;
  };
  const std::vector<Case> cases{
      {"an answer",
       json(7),
       {{"frame", 3}},
       std::nullopt,
       "abc123",
       {{"ok", true}, {"id", 7}, {"playback", {{"frame", 3}, {"commit", "abc123"}}}}},
      {"an update without id",
       std::nullopt,
       {{"frame", 3}},
       std::nullopt,
       "abc123",
       {{"ok", true}, {"nativeUpdate", true}, {"playback", {{"frame", 3}, {"commit", "abc123"}}}}},
      {"without a commit the table has none, even one it brought",
       json("q1"),
       {{"commit", "stale"}},
       std::nullopt,
       std::nullopt,
       {{"ok", true}, {"id", "q1"}, {"playback", json::object()}}},
      {"an error",
       json({{"n", 1}}),
       json::object(),
       std::string("Falha nativa: x"),
       "c",
       {{"ok", false}, {"id", {{"n", 1}}}, {"error", "Falha nativa: x"}, {"playback", {{"commit", "c"}}}}},
      {"a null id is an id",
       json(nullptr),
       json::object(),
       std::nullopt,
       std::nullopt,
       {{"ok", true}, {"id", nullptr}, {"playback", json::object()}}},
  };
  for (const auto& c : cases) EXPECT_EQ(reply_envelope(c.id, c.value, c.error, c.commit), c.envelope) << c.name;
}

// The JSON text goes in unquoted, so the page receives an object literal, not a string it would
// have to parse.
TEST(ReplyEnvelope, ThePageCall) { EXPECT_EQ(receive_call(R"({"a":1})"), R"(window.receive({"a":1});)"); }

}  // namespace
}  // namespace reply_envelope_test
