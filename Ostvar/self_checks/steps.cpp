/*
 * Chains the steps through callbacks: run_from() hands each step a continuation that starts the
 * step at the next index.
 */
#include "Ostvar/self_checks/steps.hpp"

#include <cstddef>
#include <memory>
#include <utility>

namespace ostvar::self_checks {

namespace {

struct List {
  std::vector<Step> steps;
  std::function<bool()> go_on;
};

void run_from(const std::shared_ptr<const List>& list, std::size_t at) {
  if (at >= list->steps.size()) return;
  if (list->go_on && !list->go_on()) return;
  // The continuation shares ownership of the list, which keeps the steps alive after run_steps()
  // has returned. Calling it twice would run the rest of the list twice.
  list->steps[at]([list, at] { run_from(list, at + 1); });
}

}  // namespace

void run_steps(std::vector<Step> steps, std::function<bool()> go_on) {
  run_from(std::make_shared<const List>(List{std::move(steps), std::move(go_on)}), 0);
}

}  // namespace ostvar::self_checks
