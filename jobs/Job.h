// One operation as a value: what the front ends show for it, what it needs, and the worker it runs.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "run/FileWorker.h"
#include "run/RunContext.h"

namespace tarnwick::jobs {

// One entry of the Open dialog's filter list: the description the user sees, and the patterns it
// stands for, separated by ";" ("*.txt;*.doc;*.hed").
struct OpenFilter {
  std::string_view description;
  std::string_view patterns;

  // True when `name` matches one of the patterns, letters without regard to case; "*.*" is every
  // name, one without a dot included.
  bool Lists(std::string_view name) const;
};

struct Job {
  // The main window's frame: 1 WRD fix, 2 line-break change, 3 header creation.
  int number = 0;
  // The command of tarnwick-cli.
  std::string_view name = {};
  // The title of the Open dialog and the caption of the progress window.
  std::string_view caption = {};
  // The Open dialog's filter list; the first one is selected when the dialog opens, and is the
  // one that picks the files of a directory tree for tarnwick-cli.
  std::span<const OpenFilter> filters = {};
  // Appended by the Open dialog to a name typed without an extension; none when empty.
  std::string_view defaultSuffix = {};
  // Asks for the directory that receives what the job makes.
  bool needsOutputDir = false;
  // Rewrites the chosen files in place, keeping a backup: the check box, -B and the overwrite
  // question apply, and the summary mentions the backups when they are kept.
  bool rewritesInPlace = false;
  // The summary: `zeroText` when nothing was counted, otherwise the count followed by `doneText`
  // and, on a line of its own, `noteText` (for a job that rewrites in place only when backups are
  // kept).
  std::string_view zeroText = {};
  std::string_view doneText = {};
  std::string_view noteText = {};
  // The progress window's lines while a file is processed.
  run::ProgressTexts progress = {};
  // Makes the run's worker, which each file is handed to.
  run::StartWorker worker = nullptr;
};

}  // namespace tarnwick::jobs
