/*
 * Builds a run's closing message from the job's own texts and the file count.
 */
#include "jobs/Summary.h"

namespace tarnwick::jobs {

std::string SummaryText(const Job& job, std::int64_t fileCount, bool keepBackups) {
  if (fileCount == 0) return std::string(job.zeroText);
  std::string text = std::to_string(fileCount);
  text += job.doneText;
  // Without backups, a job that rewrites in place loses its note; other jobs keep theirs.
  if (!job.noteText.empty() && (keepBackups || !job.rewritesInPlace)) {
    text += '\n';
    text += job.noteText;
  }
  return text;
}

}  // namespace tarnwick::jobs
