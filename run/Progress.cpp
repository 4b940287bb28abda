#include "run/Progress.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tarnwick::run {

int WholePercent(std::int64_t consumed, std::int64_t total) {
  const double exact = static_cast<double>(consumed) / static_cast<double>(total) * 100.0;
  // nearbyint rounds in the current mode, which is to nearest with ties to even unless someone
  // changed it; the explicit form below does not depend on that.
  const double down = std::floor(exact);
  const double rest = exact - down;
  double rounded = down;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(down, 2.0) != 0.0)) rounded = down + 1.0;
  return static_cast<int>(rounded);
}

void Progress::BeginFile(const std::string& fileLine, const std::string& countLine) {
  shown_ = 0;
  total_ = -1;
  next_ = 0;
  host_.ProgressBeginFile(fileLine, countLine);
}

void Progress::CountLine(const std::string& countLine) { host_.ProgressCountLine(countLine); }

void Progress::Advance(std::int64_t consumed, std::int64_t total) {
  if (total <= 0) {
    total_ = total;
    next_ = INT64_MAX;  // nothing to show until the total changes
    return;
  }
  const int percent = WholePercent(consumed, total);
  if (percent != shown_) {
    shown_ = percent;
    host_.ProgressPercent(percent, std::to_string(percent) + "%");
  }
  // The percent only grows with the amount consumed, so the next change lies at the first amount
  // whose percent exceeds the one shown: start from the arithmetic estimate and correct it with
  // the very rule used above, so that no change is ever reported late or early.
  total_ = total;
  std::int64_t next =
      static_cast<std::int64_t>((shown_ + 0.5) / 100.0 * static_cast<double>(total));
  next = std::max(next, consumed + 1);
  while (next > consumed + 1 && WholePercent(next - 1, total) > shown_) --next;
  while (WholePercent(next, total) <= shown_ && next < INT64_MAX / 2) ++next;
  next_ = next;
}

void Progress::FinishFile() {
  shown_ = 100;
  host_.ProgressFinishFile();
}

}  // namespace tarnwick::run
