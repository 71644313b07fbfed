#include "Ostvar/input/key_repeats.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Ostvar/input/game_input.hpp"
#include "Ostvar/input/hotkey_router.hpp"
#include "Ostvar/input/view_input.hpp"

namespace key_repeats_test {
namespace {

using ostvar::input::GameInput;
using ostvar::input::HotkeyRouter;
using ostvar::input::KeyBindings;
using ostvar::input::KeyRepeats;
using ostvar::input::LiveInputEvent;
using ostvar::input::ViewFocus;
using ostvar::input::ViewInput;
using ostvar::input::ViewKey;

// Return (legacy key 13) and Escape (27) in the default table.
constexpr std::uint16_t kReturn = 36;
constexpr std::uint16_t kEscape = 53;

// One event of the platform, or the end of the view's wait for a press.
struct Step {
  enum class Kind { press, release, wait_ends } kind = Kind::press;
  std::uint16_t code = kReturn;
  std::uint64_t time = 0;
  bool marked = false;  // the platform marks it as a repeat
};
Step press(std::uint64_t time, bool marked = false, std::uint16_t code = kReturn) {
  return {Step::Kind::press, code, time, marked};
}
Step release(std::uint64_t time, bool marked = false, std::uint16_t code = kReturn) {
  return {Step::Kind::release, code, time, marked};
}
Step wait_ends() { return {Step::Kind::wait_ends, 0, 0, false}; }
// A repeat as the window system sends it: a release and a press at one time.
std::vector<Step> repeat(std::uint64_t time, bool marked) { return {release(time, marked), press(time, marked)}; }

// The game view's keys through the repeats, its input and the shortcut
// router, down to the legacy keys the game is given.
class Keys : private GameInput, private ViewFocus {
 public:
  Keys() {
    input_.set_game(this);
    input_.set_focus(this);
    router_.set_key_sink([this](const ostvar::input::KeyEvent& e) { input_.router_key(e.virtual_key, e.down); });
  }
  void run(const Step& step) {
    if (step.kind == Step::Kind::wait_ends) {
      if (const auto released = repeats_.flush()) hand_on(*released);
      return;
    }
    const ViewKey key{step.code, 0, step.kind == Step::Kind::press, step.marked};
    for (const ViewKey& k : repeats_.take(key, step.time)) hand_on(k);
  }
  std::vector<std::pair<int, bool>> given;  // legacy key, down

 private:
  void input_event(const LiveInputEvent& e) override {
    if (e.kind == LiveInputEvent::Kind::key) given.emplace_back(e.vkey, e.down);
  }
  void take_focus() override {}
  bool has_key_focus() override { return true; }
  void hand_on(const ViewKey& k) {
    if (k.down) {
      input_.key_down(k.code, k.modifiers, k.repeat);
    } else {
      input_.key_up(k.code, k.modifiers);
    }
  }
  HotkeyRouter router_{KeyBindings(), [] { return 0.0; }, nullptr};
  ViewInput input_{[] { return 0.0; }, &router_};
  KeyRepeats repeats_;
};

std::vector<Step> joined(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A held key reaches the game as one press and one release, whether the
// platform marks its repeats or not; separate presses stay separate.
TEST(KeyRepeats, AHeldKeyIsGivenOncePressedAndOnceReleased) {
  using Given = std::vector<std::pair<int, bool>>;
  struct Case {
    std::string name;
    std::vector<Step> steps;
    Given given;
  };
  const Case cases[] = {
      {"every repeat marked",
       joined({{press(100)}, repeat(600, true), repeat(640, true), {release(700), wait_ends()}}),
       {{13, true}, {13, false}}},
      {"two repeats unmarked among marked ones",
       joined({{press(100)}, repeat(600, false), repeat(640, true), repeat(680, false), {release(900), wait_ends()}}),
       {{13, true}, {13, false}}},
      {"held still when its last repeat is unmarked",
       joined({{press(100)}, repeat(600, true), repeat(640, false)}),
       {{13, true}}},
      {"a repeat's press after the wait: the key is up from its release, pressed no more",
       joined({{press(100), release(600), wait_ends(), press(600), release(900), wait_ends()}}),
       {{13, true}, {13, false}}},
      {"two taps",
       {press(100), release(200), press(300), release(400), wait_ends()},
       {{13, true}, {13, false}, {13, true}, {13, false}}},
      {"events without a time, as a program's own",
       {press(0), release(0), press(0), release(0)},
       {{13, true}, {13, false}, {13, true}, {13, false}}},
      {"another key pressed while a release waits: the release goes first",
       {press(100), release(300), press(310, false, kEscape), release(400, false, kEscape), wait_ends()},
       {{13, true}, {13, false}, {27, true}, {27, false}}},
  };
  for (const Case& c : cases) {
    Keys keys;
    for (const Step& s : c.steps) keys.run(s);
    EXPECT_EQ(keys.given, c.given) << c.name;
  }
}

// What the repeats hand on, event by event: a release with a time waits, a
// marked release is dropped, and the press of an unmarked pair goes on as a
// repeat.
TEST(KeyRepeats, AReleaseWithATimeWaitsForThePressThatMakesItARepeat) {
  KeyRepeats r;
  EXPECT_EQ(r.take({kReturn, 0, true, false}, 100), (std::vector<ViewKey>{{kReturn, 0, true, false}}));
  EXPECT_EQ(r.take({kReturn, 0, false, true}, 140), std::vector<ViewKey>{});
  EXPECT_FALSE(r.holding());
  EXPECT_EQ(r.take({kReturn, 0, false, false}, 180), std::vector<ViewKey>{});
  EXPECT_TRUE(r.holding());
  EXPECT_EQ(r.take({kReturn, 0, true, false}, 180), (std::vector<ViewKey>{{kReturn, 0, true, true}}));
  EXPECT_FALSE(r.holding());
  EXPECT_EQ(r.flush(), std::nullopt);
  EXPECT_EQ(r.take({kReturn, 0, false, false}, 500), std::vector<ViewKey>{});
  EXPECT_EQ(r.flush(), (ViewKey{kReturn, 0, false, false}));
  EXPECT_EQ(r.flush(), std::nullopt);
}

}  // namespace
}  // namespace key_repeats_test
