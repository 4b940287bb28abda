/*
 * Tries the patterns of a semicolon-separated list from left to right until one matches the name.
 */
#include "jobs/Job.h"

#include "text/Wildcard.h"

namespace tarnwick::jobs {

bool OpenFilter::Lists(std::string_view name) const {
  std::string_view rest = patterns;
  for (;;) {
    const auto semicolon = rest.find(';');
    // For the last pattern `semicolon` is npos, and substr takes the rest.
    if (text::MatchesFilterPattern(rest.substr(0, semicolon), name)) return true;
    if (semicolon == std::string_view::npos) return false;
    rest.remove_prefix(semicolon + 1);
  }
}

}  // namespace tarnwick::jobs
