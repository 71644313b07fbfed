// The arguments of one ovtool command, as its parsers take them.
#pragma once

#include <string_view>
#include <vector>

namespace ovtool {

using Args = std::vector<std::string_view>;  // the arguments after the command name

}  // namespace ovtool
