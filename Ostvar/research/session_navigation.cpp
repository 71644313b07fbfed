#include "Ostvar/research/session_navigation.hpp"

#include <optional>
#include <string>
#include <system_error>

#include "Ostvar/settings/preview_launch.hpp"

namespace ostvar::research {

bool navigation_allowed(const std::filesystem::path& root, std::string_view scheme, std::string_view host,
                        std::string_view url_path) {
  namespace preview = settings::preview;
  if (scheme != "file" || !preview::request_allowed(root, scheme, host, url_path)) return false;
  // The rule admits the root itself; a page is a file inside it.
  const auto decoded = preview::percent_decode(url_path);
  std::error_code error;
  auto target = std::filesystem::weakly_canonical(std::filesystem::path(decoded.value_or("")), error);
  if (error) return false;
  const auto canonical_root = std::filesystem::canonical(root, error);
  if (error) return false;
  if (!target.has_filename()) target = target.parent_path();  // "root/" is the root
  return target != canonical_root;
}

}  // namespace ostvar::research
