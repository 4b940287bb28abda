#include "run/Progress.h"

#include <cmath>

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
  host_.ProgressBeginFile(fileLine, countLine);
}

void Progress::CountLine(const std::string& countLine) { host_.ProgressCountLine(countLine); }

void Progress::Percent(std::int64_t consumed, std::int64_t total) {
  if (total == 0) return;
  const int percent = WholePercent(consumed, total);
  if (percent == shown_) return;
  shown_ = percent;
  host_.ProgressPercent(percent, std::to_string(percent) + "%");
}

void Progress::FinishFile() {
  shown_ = 100;
  host_.ProgressFinishFile();
}

}  // namespace tarnwick::run
