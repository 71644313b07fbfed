// ovtool render DIR --stage S --frames N OUT.png [--mode M] [--hud 0|1] [--every K]:
// boots the stage as `ovtool step` does, runs N frames and draws the game
// screen after the last one into an 800 x 600 PNG in the asset palette. With
// --every K it draws after every K-th frame (and after the last) into the
// folder OUT, one file frame-NNNNNN.png each. The renderer's nine asset files
// are read from DIR/ASSETS and checked against DIR/manifests/render-assets.json.
// Each drawing prints one line: the frame, the disposition and, for a stopped
// frame, its stop address and text.
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "command.hpp"
#include "ovtool_support/asset_folder.hpp"
#include "ovtool_support/error_words.hpp"
#include "ovtool_support/run_frames.hpp"
#include "png_file.hpp"
#include "render/render.hpp"
#include "render/render_assets.hpp"
#include "world/render_request.hpp"

namespace ovtool {
namespace {

namespace fs = std::filesystem;
using ov_core::u32;

constexpr const char* kRenderUsage =
    "usage: ovtool render DIR --frames N OUT.png [--stage STAGE] [--mode 0|1|2] [--hud 0|1] [--every K] [--rules 0-3] "
    "[--difficulty 0|1|2] [--input SCRIPT]\n";

int render(const Args& all) {
  Args args;
  u32 hud = 0;
  u32 every = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == "--hud" || all[i] == "--every") {
      const bool is_hud = all[i] == "--hud";
      std::string error;
      const auto value = is_hud ? take_number(all, i, 0, 1, error) : take_number(all, i, 1, 0xFFFFFFFF, error);
      if (!value) return refuse("render", error, kRenderUsage);
      (is_hud ? hud : every) = *value;
    } else {
      args.push_back(all[i]);
    }
  }
  std::string error;
  auto options = parse_run_options(args, true, error);
  // With --every, OUT is the folder the pictures go into.
  if (options && every != 0 && !check_folder_to_write("OUT", options->out, error)) options.reset();
  if (!options) return refuse("render", error, kRenderUsage);
  auto renderer = make_renderer(options->dir, error);
  if (!renderer) {
    say("render", error);
    return 1;
  }
  auto world = start_world("render", *options);
  if (!world) return 1;
  if (every != 0) {
    std::error_code ec;
    fs::create_directories(options->out, ec);
    if (ec) {
      say("render", options->out + ": " + ec.message());
      return 1;
    }
  }
  ov_core::render_request::Slot slot{std::move(*renderer), std::nullopt};
  bool failed = false;
  // Draws the world as it stands after `frame` and writes the picture.
  auto draw = [&](u32 frame, const std::string& path) {
    const auto drawn = ov_core::render_request::draw(*world, slot, world->revision(), hud);
    if (!drawn) {
      std::fprintf(stderr, "ovtool render: frame %u: %s\n", frame, error_words(drawn.error()).c_str());
      failed = true;
      return;
    }
    const ov_core::render::Outcome& out = drawn->outcome;
    if (out.stop_text) {
      std::printf("render frame %u disposition %u stop 0x%x %s\n", frame, out.disposition, out.stop_address,
                  out.stop_text->c_str());
    } else {
      std::printf("render frame %u disposition %u\n", frame, out.disposition);
    }
    const std::string written = write_indexed_png(path, static_cast<int>(ov_core::render::kSurfaceWidth),
                                                  static_cast<int>(ov_core::render::kSurfaceHeight),
                                                  slot.current.surface(), slot.current.assets().palette());
    if (!written.empty()) {
      say("render", path + ": " + written);
      failed = true;
    }
  };
  auto frame_file = [&](u32 frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06u.png", frame);
    return (fs::path(options->out) / name).string();
  };

  ov_core::save::ResumeState run;
  run.input = ov_core::play_start::host_input();
  FrameSink sink;
  sink.print = false;
  sink.digest_every = 0;  // no frame lines: no digests to take
  if (options->script) sink.script = &*options->script;
  if (every != 0) {
    sink.after_frame = [&](u32 frame) {
      if (!failed && frame % every == 0 && frame != options->frames) draw(frame, frame_file(frame));
    };
  }
  if (!run_frames("render", *world, run, 0, options->frames, sink)) return 1;
  if (failed) return 1;
  draw(options->frames, every != 0 ? frame_file(options->frames) : options->out);
  return failed ? 1 : 0;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(render, "render DIR --frames N OUT.png [--stage S] [--mode M] [--hud 0|1] [--every K]",
               "run N frames, then draw the game screen into an 800 x 600 PNG (with --every K, one PNG every K "
               "frames into the folder OUT)",
               ovtool::render, "ovtool render cd --frames 30 picture.png --stage MONDE04.ETA");
