// Stores one description at a time under its name in the output directory, never replacing
// anything that is there: small ones wait in memory and are created behind the journal of their
// batch (HeaderJournal.h), large ones and those on media not flushed whole are collected under a
// hidden name (or in "wp_hed.tmp", where one is there) and moved to their name after their flush.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "fs/FileSystem.h"
#include "header/HeaderJournal.h"
#include "header/OutputNames.h"
#include "header/StemConverter.h"
#include "run/RunContext.h"

namespace tarnwick::header {

// The temporary file every description passes through, in the output directory.
inline constexpr std::string_view kTemporaryName = "wp_hed.tmp";

// One per run. The names of the output directory are read at the run's first description and
// kept up to date by every move, so a run of duplicates costs one listing, not a stat per number.
class HeaderStore {
 public:
  explicit HeaderStore(run::RunContext& ctx);
  ~HeaderStore();
  HeaderStore(const HeaderStore&) = delete;
  HeaderStore& operator=(const HeaderStore&) = delete;

  // Creates or empties "wp_hed.tmp" (a symbolic link is never followed, and anything but a regular
  // file is left alone) for a new description.
  void BeginDescription();
  // Bytes of a collected line, as read; a line may come in any number of pieces.
  void Write(std::string_view bytes);
  // The collected line ends: CR LF.
  void EndLine() { Write("\r\n"); }
  // The description is complete: closes "wp_hed.tmp" and moves it to `headerName` (Shift-JIS stem
  // + ".doc", or empty), to base + the first free number when that name is taken, or to the first
  // free n + ".doc" when there is no usable name or the file system refuses it. The name is taken
  // at once; the description goes to its name with its batch and is counted once the batch's
  // flush has made it durable there. Any other outcome is recorded as a failure.
  void StoreHeaderFile(const std::string& headerName);
  // The log ended inside a description: closes "wp_hed.tmp" and leaves the lines in it.
  void AbandonDescription();
  // The run ends: the descriptions that wait are created and made durable, and counted.
  void Finish();

 private:
  enum class Move { Done, Taken, Refused };
  enum class Outcome { Stored, Refused, Exhausted };
  // What the naming does with the name it finds: a description that is to wait in the batch
  // only takes it (nothing moves before the flush), one that the flush covered moves there.
  enum class Placing { Take, Move };
  // The name a description got, empty when none; whether it was found at the last step of the
  // naming rules, n + ".doc" (a name the file system refuses is not tried anew then).
  struct Placed {
    std::string name;
    bool numbered = false;
  };

  class Waiting;
  // Header files created under their names whose flush runs on a thread of its own while the
  // next batch is collected and created.
  struct Flushing {
    std::vector<std::string> names;
    std::string journal;
    std::thread thread;
    std::error_code ec;  // none are flushing while `names` is empty
  };

  // Small descriptions wait in memory and are written down in a journal, then created straight
  // under their names (see HeaderJournal.h).
  void StoreInJournal(const std::string& headerName);
  // Writes the journal, creates its files and starts their flush; the flush before is waited for
  // once these files are created.
  void WriteOut();
  std::error_code WriteJournal(std::string& path);
  // The flush of the files created before ended: they are counted, or removed when it failed.
  void Settle();
  // A description of the journal goes the way of a large one: under a hidden name into the run's
  // batch, to be renamed after the flush (a name found taken, or no journal).
  void WaitUnderHiddenName(const std::string& headerName, const Placed& reserved,
                           std::string_view bytes);
  // File `i` of the journal found its name taken: it and the files after it are named anew and
  // wait under hidden names; the journal is written again without them.
  void NameAnew(std::size_t i, std::string& journal);
  // File `i` of the journal could not be created (`tried`) or there is no journal: it goes under
  // another name, or under its own the long way.
  void Unmade(std::size_t i, std::error_code ec, bool tried);
  // The description collected in memory is left in "wp_hed.tmp".
  void KeepInTemporary();
  // A new file under a new hidden name of "wp_hed.tmp", named in `name`: a description waits
  // there for its flush. The name is new and random, in a directory this run holds locked.
  std::unique_ptr<fs::OutputFile> NewHiddenFile(std::string& name, std::error_code& ec);
  // The description collected in memory grew too large for it: it goes on in a file.
  bool Spill();

  void ListOutputDirectory();
  // The description collected under a hidden name goes to "wp_hed.tmp" instead.
  void LeaveInTemporary();
  void DropCollected();
  void Flush();
  // Closes "wp_hed.tmp"; with `sync` it is durable on its own, otherwise once the batch's flush
  // covers it.
  bool CloseTemporary(bool sync);
  // The first name the naming rules give for `headerName`, taken; with Placing::Move the
  // description moves there from `source` and is counted.
  Placed Place(const std::string& headerName, Placing how, const std::string& source);
  // The batch's flush covered the description waiting under `waiting`: it goes to `reserved`.
  void PutInPlace(const std::string& waiting, const std::string& headerName,
                  const std::string& reserved, bool numbered);
  // The description waiting for `reserved` could not be made durable: the name is free again.
  void GiveUp(const std::string& reserved);
  Move MoveTo(const std::string& name, Placing how, const std::string& source, std::error_code& ec);
  Outcome MoveToFirstFree(const std::string& prefix, const std::string& suffix, Placing how,
                          const std::string& source, std::string& tried, std::error_code& ec);
  void Counted(Placing how);
  void Failed(std::error_code ec, const std::string& note);

  run::RunContext& ctx_;
  std::string directory_;       // OutDirPrefix, ending in "/"
  std::string shownDirectory_;  // the same without the trailing "/", for messages
  std::string temporaryPath_;
  std::unique_ptr<fs::OutputFile> temporary_;
  // Held for the whole run: one run at a time collects in an output directory. The lock is on the
  // directory rather than on "wp_hed.tmp", which moves to each description's name with its
  // contents; the directory covers it from the moment it is emptied until it is in its place.
  std::unique_ptr<text::InputFile> directoryLock_;
  bool busy_ = false;    // another run holds the output directory
  std::string pending_;  // collected bytes not yet written
  bool failed_ = false;  // the current description can no longer be stored; already recorded
  bool listed_ = false;
  bool temporaryBlocked_ = false;  // "wp_hed.tmp" exists and is no regular file
  bool temporaryThere_ = false;    // "wp_hed.tmp" exists (as far as this run knows)
  // Where the description at hand is collected: "wp_hed.tmp", or the hidden name it will wait
  // under.
  std::string collecting_;
  // The names taken for the descriptions that wait in the batch, in their order, and whether the
  // ones still waiting are to be named anew because one before them did not get its name.
  std::deque<std::string> waitingNames_;
  bool replanning_ = false;
  std::uint64_t device_ = 0;  // of the output directory
  std::int64_t written_ = 0;  // bytes of the description at hand
  bool journaled_ = false;    // small descriptions go through the journal
  bool inMemory_ = false;     // the description at hand is in pending_ alone
  HeaderJournal journal_;
  std::vector<Placed> journalNames_;  // of each file of the journal: the name asked for
  std::chrono::steady_clock::time_point journalSince_;
  std::unique_ptr<fs::FileSystemFlush> flush_;
  Flushing flushing_;
  OutputNames names_;
  StemConverter stems_;
};

}  // namespace tarnwick::header
