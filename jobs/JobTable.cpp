/*
 * Holds the jobs as one constant table and finds an entry by command name or by number. Each entry
 * ties the texts, filters and flags that a run reads to the worker that handles its files. The
 * filter lists are spans into the arrays above the table, and the lookups hand out pointers into
 * the table itself; all of it has static storage, so callers may keep what they get.
 */
#include "jobs/JobTable.h"

#include <array>

#include "convert/LineBreakWorker.h"
#include "convert/WrdFix.h"
#include "header/HeaderWorker.h"

namespace tarnwick::jobs {

namespace {

constexpr OpenFilter kAllFiles = {"すべてのﾌｧｲﾙ (*.*)", "*.*"};

// Lists() ignores case, so the lower-case pattern also finds A.WRD.
constexpr std::array kWrdFilters = {OpenFilter{"WRDﾌｧｲﾙ (*.WRD)", "*.wrd"}, kAllFiles};
// With the combined entry first, a directory tree yields all three kinds of file in one run.
constexpr std::array kTextFilters = {
    OpenFilter{"ﾌｧｲﾙ (*.TXT;*.DOC;*.HED)", "*.txt;*.doc;*.hed"},
    OpenFilter{"ﾃｷｽﾄﾌｧｲﾙ (*.TXT)", "*.txt"},
    OpenFilter{"ﾄﾞｷｭﾒﾝﾄﾌｧｲﾙ (*.DOC)", "*.doc"},
    OpenFilter{"ﾍｯﾀﾞﾌｧｲﾙ (*.HED)", "*.hed"},
    kAllFiles,
};
constexpr std::array kLogFilters = {OpenFilter{"ﾛｸﾞﾌｧｲﾙ (*.LOG)", "*.log"}, kAllFiles};

// Shared by the two jobs that rewrite in place: a new wording here shows in both.
constexpr std::string_view kChanged = "個のファイルを変更しました。";
constexpr std::string_view kBackupNote = "なお元のファイルは拡張子「BAK」に変更してあります。";
constexpr std::string_view kChangingFile = "変更中のﾌｧｲﾙ: ";
constexpr std::string_view kChangedFiles = "変更ﾌｧｲﾙ数: ";

// Designated initializers must keep the order in which Job declares its fields.
const std::array<Job, 3> kJobs = {{
    {
        .number = 1,
        .name = "wrd",
        .caption = "WRDﾌｧｲﾙの修正",
        .filters = kWrdFilters,
        .defaultSuffix = "wrd",
        .needsOutputDir = false,
        .rewritesInPlace = true,
        .zeroText = "変更が必要なファイルはありませんでした。",
        .doneText = kChanged,
        .noteText = kBackupNote,
        .progress = {kChangingFile, kChangedFiles, "   変更数: "},
        .worker = run::Stateless<convert::FileOpen1>,
    },
    {
        .number = 2,
        .name = "crlf",
        .caption = "改行ｺｰﾄﾞの変更",
        .filters = kTextFilters,
        .defaultSuffix = "",
        .needsOutputDir = false,
        .rewritesInPlace = true,
        .zeroText = "改行ｺｰﾄﾞの変更をしませんでした。",
        .doneText = kChanged,
        .noteText = kBackupNote,
        .progress = {kChangingFile, kChangedFiles, ""},
        .worker = run::Stateless<convert::FileOpen2>,
    },
    {
        .number = 3,
        .name = "headers",
        .caption = "ﾍｯﾀﾞﾌｧｲﾙ作成",
        .filters = kLogFilters,
        .defaultSuffix = "log",
        .needsOutputDir = true,
        .rewritesInPlace = false,
        .zeroText = "ヘッダファイルが見つかりませんでした。",
        .doneText = "個のヘッダファイルを作成しました。",
        .noteText = "なお重複ファイルは拡張子を数字に変更してあります。",
        .progress = {"作成中のﾌｧｲﾙ: ", "作成数: ", ""},
        .worker = header::StartHeaderWorker,
    },
}};

}  // namespace

std::span<const Job> AllJobs() { return kJobs; }

// The comparison is exact, case included: "wrd" finds the first job, "WRD" nothing.
const Job* FindJob(std::string_view name) {
  for (const Job& job : kJobs) {
    if (job.name == name) return &job;
  }
  return nullptr;
}

// Goes by the stored number, not the array index: 1 gives the first entry, 0 or 4 nullptr.
const Job* FindJob(int number) {
  for (const Job& job : kJobs) {
    if (job.number == number) return &job;
  }
  return nullptr;
}

}  // namespace tarnwick::jobs
