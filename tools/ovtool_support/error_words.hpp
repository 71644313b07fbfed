// The engine's errors as ovtool says them to the person at the command line:
// a memory range in words, a renderer's refusal by its text, a stop by its
// legacy address and text; never the variant's debugging form.
#pragma once

#include <string>

#include "render/render_error.hpp"
#include "util/error.hpp"

namespace ovtool {

// An address range outside the image in words ("the 16 bytes at 0xFFFFFFFF
// lie outside the memory the image declares"); any other error as the
// engine shows it ("UnportedCallee ... at 0x...").
std::string error_words(const ov_core::EngineError& error);

// A renderer's error: its memory error in words, its refusal's text, or
// "stops at 0xADDRESS: TEXT".
std::string error_words(const ov_core::render::Error& error);

}  // namespace ovtool
