// The renderer's error in plain words: what a person reads, beside the
// diagnostic form.
#include <gtest/gtest.h>

#include "render/render_error.hpp"
#include "render/render_error_text.hpp"

namespace {

using ov_core::EngineError;
using ov_core::render::Error;

// Each row builds its error another way: invalid text comes out verbatim, a stop adds its address
// in lowercase hex after the label, and a wrapped EngineError uses its own display().
TEST(RenderError, PlainWordsNameWhatIsWrongWithoutTheVariant) {
  const struct {
    Error error;
    std::string message;
  } cases[] = {
      {Error::invalid("asset4.bin: original asset SHA-256 mismatch"), "asset4.bin: original asset SHA-256 mismatch"},
      {Error::stop(0x45A640, "AffGame mode"), "AffGame mode at 0x45a640"},
      {Error(EngineError::empty_region()), EngineError::empty_region().display()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ov_core::render::message(c.error), c.message) << c.error.debug();
    // The last row's expected text is computed from display(), so only this search would catch a
    // variant name in it.
    EXPECT_EQ(ov_core::render::message(c.error).find("Invalid("), std::string::npos);
  }
}

}  // namespace
