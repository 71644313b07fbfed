// ovtool sound DIR --frames N --out OUT.wav [--sounds FOLDER] and the run's
// options: plays a stage (or the start-up image) like `step` and runs the
// sound requests each frame logs through the sound mapper and the effects
// mixer, recording what a player would hear as a WAV file (22,050 Hz mono).
// The sound folder is DIR/audio unless --sounds names another. Prints per
// frame with requests the frame, the requests and the commands they gave,
// then the playback's counters; --list adds every sample asked for (bank
// letter, number, times).
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <utility>

#include "audio/effect_playback.hpp"
#include "audio/sinks.hpp"
#include "audio/sound_folder.hpp"
#include "command.hpp"
#include "mission/play_start.hpp"
#include "ovtool_support/run_frames.hpp"
#include "ovtool_support/startup_image.hpp"
#include "state/player.hpp"

namespace ovtool {
namespace {

constexpr const char* kSoundUsage =
    "usage: ovtool sound DIR --frames N --out OUT.wav [--sounds FOLDER] [--list] [--stage STAGE] [--mode 0|1|2] "
    "[--input "
    "SCRIPT] and the other options of `step`\n";

// Where the bridge marks the start of a frame's phase 2.
constexpr ov_core::u32 kMarkerSite = 0x460220;

// The phase whose start the marker stands for: the input phase.
constexpr ov_core::u32 kInputPhase = 2;

// The sound events of one frame as the bridge captures them: a marker, the
// input phase's sound requests and, after any, a second marker; then the
// game phase's requests, which the next frame's marker serves.
std::vector<ov_audio::SoundEvent> frame_events(const std::vector<ov_core::player::PlayerEvent>& log,
                                               ov_core::u32 frame) {
  std::vector<ov_audio::SoundEvent> out;
  std::vector<ov_audio::SoundEvent> later;
  const ov_audio::SoundEvent marker{0, frame, kInputPhase, kMarkerSite, 0, 0, 0, 0, 0, 0};
  out.push_back(marker);
  for (const auto& e : log) {
    if (e.kind() != ov_core::player::event_kind::kSound) continue;
    const ov_core::u32 flag = e.data(0);
    const ov_core::u32 kind = flag == 2 ? 3 : flag == 0 ? 2 : 1;
    (e.phase() == kInputPhase ? out : later)
        .push_back(
            {kind, e.frame(), e.phase(), e.site(), e.data(1), e.data(2), e.data(3), e.data(4), e.data(6), e.data(5)});
  }
  if (out.size() > 1) out.push_back(marker);
  out.insert(out.end(), later.begin(), later.end());
  return out;
}

int sound(const Args& all) {
  Args args;
  std::string out;
  std::string folder;
  bool list = false;
  bool show_commands = false;
  std::string error;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == "--list") {
      list = true;
    } else if (all[i] == "--commands") {
      show_commands = true;
    } else if (all[i] == "--out" || all[i] == "--sounds") {
      const bool is_out = all[i] == "--out";
      const auto value = take_value(all, i, is_out ? "a WAV file to write" : "a sound folder", error);
      if (!value) return refuse("sound", error, kSoundUsage);
      (is_out ? out : folder) = std::string(*value);
    } else {
      args.push_back(all[i]);
    }
  }
  const auto options = parse_run_options(args, false, error);
  if (options && out.empty()) error = "--out is missing: give the WAV file to write";
  if (!options || out.empty()) return refuse("sound", error, kSoundUsage);
  if (folder.empty()) folder = options->dir + "/audio";
  auto world = start_world("sound", *options);
  if (!world) return 1;
  ov_core::save::ResumeState run;
  run.input = ov_core::play_start::host_input();

  ov_audio::RecordingSink recording;
  // With --commands every device command is printed as the mixer takes it.
  ov_audio::EffectPlayback playback(folder, &recording);
  if (show_commands) {
    playback.on_batch = [](const std::vector<ov_audio::PlannedCommand>& batch) {
      for (const auto& p : batch)
        std::printf("command frame %u phase %u op %u buffer %u source 0x%X volume %d loop %u%s%s\n", p.command.frame,
                    p.command.phase, p.command.op, p.command.buffer, p.command.source,
                    static_cast<int>(p.command.volume), p.command.loop, p.path.empty() ? "" : " ", p.path.c_str());
    };
  }
  if (!playback.enabled()) {
    say("sound", folder + ": no sound folder (A.HED, B.HED, P.HED and P/ are needed)");
    return 1;
  }
  const ov_core::u32 rate = world->clock().rate;
  // Each frame's share of the second, the remainder spread so that a second
  // of frames gives a second of sound.
  ov_core::u64 mixed = 0;
  FrameSink sink;
  sink.print = false;
  sink.digest_every = 0;
  sink.prove_unchanged = false;
  if (options->script) sink.script = &*options->script;
  std::map<std::pair<char, ov_core::u32>, ov_core::u64> asked;
  sink.after_frame = [&](ov_core::u32 frame) {
    const auto events = frame_events(world->player_events(), frame);
    for (const auto& e : events)
      if (e.kind == 1) ++asked[{static_cast<char>(e.eax), e.edx}];
    std::size_t at = 0;
    const ov_core::u64 before = playback.command_count();
    playback.pump([&](ov_audio::SoundEvent* into, ov_core::u32 max) {
      ov_core::u32 n = 0;
      while (n < max && at < events.size()) into[n++] = events[at++];
      return n;
    });
    std::size_t requests = 0;
    for (const auto& e : events) requests += e.kind != 0 ? 1 : 0;
    if (requests > 0)
      std::printf("frame %u requests %zu commands %llu\n", frame, requests,
                  static_cast<unsigned long long>(playback.command_count() - before));
    const ov_core::u64 target = (static_cast<ov_core::u64>(frame) + 1) * ov_audio::kSampleRate / rate;
    playback.mix(static_cast<std::size_t>(target - mixed));
    mixed = target;
  };
  const bool ran = run_frames("sound", *world, run, 0, options->frames, sink);
  for (const auto& [key, value] : playback.metrics()) std::printf("%s %s\n", key.c_str(), value.c_str());
  if (list) {
    for (const auto& [sample, count] : asked)
      std::printf("asked %c 0x%X %llu\n", sample.first >= 0x20 && sample.first < 0x7F ? sample.first : '?',
                  sample.second, static_cast<unsigned long long>(count));
  }
  if (const std::string failed = recording.save(out); !failed.empty()) {
    say("sound", failed);
    return 1;
  }
  std::printf("wrote %s: %zu samples at %u Hz\n", out.c_str(), recording.samples().size(), ov_audio::kSampleRate);
  return ran ? 0 : 1;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(sound, "sound DIR --frames N --out OUT.wav [--sounds FOLDER] and the options of `step`",
               "play DIR's start-up image (or STAGE) like `step` and run each frame's logged sound requests through "
               "the sound mapper and the effects mixer into OUT.wav (22,050 Hz mono), as a player would hear them; "
               "the samples come from DIR/audio or FOLDER",
               ovtool::sound,
               "ovtool mkcd cd --sounds && ovtool sound cd --frames 60 --out sound.wav --stage MONDE04.ETA");
