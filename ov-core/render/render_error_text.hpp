// The renderer's error in plain words, for a person: the text of an input it
// refuses, a stop's text with its legacy address, a memory access as the
// engine words it.
#pragma once

#include <string>

#include "render/render_error.hpp"

namespace ov_core::render {

std::string message(const Error& error);

}  // namespace ov_core::render
