#include "frontend/briefing_text.hpp"

#include "frontend/bounded_strings.hpp"
#include "state/memory_map.hpp"

namespace ov_core::briefing_text {

namespace {

namespace mm = memory_map;

constexpr std::size_t kFirstDigit = 12;

Bytes joined(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

}  // namespace

Result<u16> load(MemoriaJogo& image, u8 mission, host_files::Files& files) {
  OV_ASSIGN(Bytes name, bounded_strings::read(image, mm::kBriefingTemplate, kTemplateBound));
  // The template must reach the two digits it is given.
  if (name.size() < kFirstDigit + 2)
    return fail(EngineError::invalid_input("briefing file name template too short", static_cast<u32>(name.size())));
  name[kFirstDigit] = static_cast<u8>('0' + mission / 10);
  name[kFirstDigit + 1] = static_cast<u8>('0' + mission % 10);
  // The data folder first, else the install directory.
  OV_ASSIGN(const Bytes prefix, bounded_strings::read(image, mm::kPathPrefix, bounded_strings::kPathBound));
  OV_ASSIGN(const Bytes probe_mode, bounded_strings::read(image, mm::kBriefingProbeMode, bounded_strings::kModeBound));
  Bytes path = joined(prefix, name);
  OV_ASSIGN(const bool in_data, files.open(path, probe_mode));
  if (!in_data) {
    OV_ASSIGN(const Bytes install, bounded_strings::read(image, mm::kInstallDirectory, bounded_strings::kPathBound));
    path = joined(install, name);
  }
  OV_TRY(image.set_u16(mm::kBriefingFirstLine, 0));
  OV_TRY(image.fill(mm::kBriefingText, kBufferSize, 0));
  OV_ASSIGN(const Bytes read_mode, bounded_strings::read(image, mm::kBriefingReadMode, bounded_strings::kModeBound));
  OV_ASSIGN(const bool found, files.open(path, read_mode));
  if (!found) return u16{0};
  OV_ASSIGN(Bytes text, files.read(kBufferSize));
  files.close();
  if (text.size() > kBufferSize) return unported("ObjectifLoadText oversized FileRead result", kReadSite);
  text.resize(kBufferSize, 0);
  // Cut the text into lines: a line feed ends a line, a carriage return is
  // dropped, a NUL ends the text.
  std::vector<u32> starts{mm::kBriefingText};
  for (u32 i = 0; i < kBufferSize; ++i) {
    const u8 c = text[i];
    if (c == 0) break;
    if (c == '\n') {
      text[i] = 0;
      starts.push_back(mm::kBriefingText + i + 1);
    } else if (c == '\r') {
      text[i] = 0;
    }
  }
  u32 last = static_cast<u32>(starts.size() - 1);
  const u32 padded = (last + kPageLines - 1) / kPageLines * kPageLines;
  // The line table has room for 500 lines: a longer text would run over the
  // words after it.
  if (padded >= mm::kBriefingLineRoom)
    return fail(EngineError::invalid_input("briefing text longer than 500 lines", padded));
  OV_TRY(image.write(mm::kBriefingText, text));
  OV_TRY(image.set_u8(mm::kBriefingRedraw, 1));
  for (u32 i = 0; i <= last; ++i) OV_TRY(image.set_u32(mm::kBriefingLines + 4 * i, starts[i]));
  while (last % kPageLines != 0) {
    ++last;
    OV_TRY(image.set_u32(mm::kBriefingLines + 4 * last, mm::kEmptyLine));
  }
  OV_TRY(image.set_u16(mm::kBriefingLastLine, static_cast<u16>(last)));
  return static_cast<u16>(last / kPageLines);
}

}  // namespace ov_core::briefing_text
