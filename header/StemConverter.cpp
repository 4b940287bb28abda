#include "header/StemConverter.h"

#include <algorithm>

#include "fs/FileSystem.h"
#include "text/DisplayName.h"

namespace tarnwick::header {

namespace {

bool IsPrintableAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// A UTF-8 name that stays inside the directory and shows as what it is.
bool IsUsableName(std::string_view name) {
  if (name.empty() || fs::IsHiddenName(name)) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7F || byte == '/') return false;
    // U+0080 to U+009F, the C1 controls, are 0xC2 0x80 to 0xC2 0x9F.
    if (byte == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) < 0xA0) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> StemConverter::FileStem(std::string_view sjisStem) {
  // Printable ASCII reads the same in both encodings, so the common case needs no conversion and
  // still works where the C library has no code page 932.
  if (IsPrintableAscii(sjisStem)) {
    if (!IsUsableName(sjisStem)) return std::nullopt;
    return std::string(sjisStem);
  }
  std::string out;
  if (!text::DecodeCp932(sjisStem, out)) return std::nullopt;
  if (!IsUsableName(out)) return std::nullopt;
  return out;
}

}  // namespace tarnwick::header
