#include "Ostvar/input/key_repeats.hpp"

namespace ostvar::input {

std::vector<ViewKey> KeyRepeats::take(const ViewKey& key, std::uint64_t time) {
  std::vector<ViewKey> out;
  if (!key.down) {
    // A release the platform marks as a repeat: the key stays down.
    if (key.repeat) return out;
    if (const auto before = flush()) out.push_back(*before);
    if (time != 0) {
      held_ = Held{key, time};
    } else {
      out.push_back(key);
    }
    return out;
  }
  ViewKey press = key;
  if (held_ && held_->key.code == key.code && held_->time == time) {
    // The release and this press are one repeat of a key still down.
    held_.reset();
    press.repeat = true;
    out.push_back(press);
    return out;
  }
  if (const auto before = flush()) out.push_back(*before);
  if (time != 0 && last_release_ && last_release_->key.code == key.code && last_release_->time == time)
    press.repeat = true;
  out.push_back(press);
  return out;
}

std::optional<ViewKey> KeyRepeats::flush() {
  if (!held_) return std::nullopt;
  const Held released = *held_;
  held_.reset();
  last_release_ = released;
  return released.key;
}

}  // namespace ostvar::input
