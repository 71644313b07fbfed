/*
 * Builds the reply object for the page, and separately turns JSON into text and wraps such text in
 * the page call; no state is kept between calls.
 */
#include "Ostvar/research/reply_envelope.hpp"

#include <utility>

namespace ostvar::research {

nlohmann::json reply_envelope(const std::optional<nlohmann::json>& id, nlohmann::json value,
                              const std::optional<std::string>& error, const std::optional<std::string>& commit) {
  // Anything but an object, null included, becomes {}, because "commit" is set or erased by key
  // below.
  if (!value.is_object()) value = nlohmann::json::object();
  if (commit)
    value["commit"] = *commit;
  else
    value.erase("commit");
  // A reply carries either "id" or "nativeUpdate", never both.
  nlohmann::json envelope = nlohmann::json::object();
  envelope["ok"] = !error.has_value();
  envelope["playback"] = std::move(value);
  if (id)
    envelope["id"] = *id;
  else
    envelope["nativeUpdate"] = true;
  if (error) envelope["error"] = *error;
  return envelope;
}

std::string page_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string receive_call(std::string_view json_text) {
  std::string call = "window.receive(";
  call.append(json_text);
  call.append(");");
  return call;
}

}  // namespace ostvar::research
