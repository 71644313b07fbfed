// Where the research page may navigate: a file URL on this machine inside
// the session root, after decoding, with symbolic links and ".." resolved;
// never the root folder itself, a web address or a file beside the root
// whose path merely starts with the root's name. The same local-file rule
// as every request of the page (settings/preview_launch.hpp); a navigation
// allows only files.
#pragma once

#include <filesystem>
#include <string_view>

namespace ostvar::research {

// `url_path` is the URL's percent-encoded path.
bool navigation_allowed(const std::filesystem::path& root, std::string_view scheme, std::string_view host,
                        std::string_view url_path);

}  // namespace ostvar::research
