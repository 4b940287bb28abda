// How a file is replaced, route by route, as one table: each step's system calls in their order,
// what is durable once they are made, and what a kill or a power cut right after them leaves and
// what the next run does with it. The code that makes the steps is convert/Rewrite.cpp (both
// routes), run/CommitBatch.cpp (the batch's flush and the order of its renames),
// convert/Leftovers.cpp (what the next run does), header/HeaderStore.cpp (header files) and
// header/HeaderJournal.cpp (what the next header creation does with a batch cut short);
// tests/jobs/ProtocolTest.cpp runs each route through the system-call seam and holds its calls
// to this table, so that neither can change without the other.
//
// The calls are written as the seam tells them (tests/support/FaultySyscalls.h), with names
// given by role: FILE the file rewritten, NEW its new contents (".FILE.tarnwick-new-…"), OLD a
// copy of its old bytes (".FILE.tarnwick-old-…"), TMP a name on the way to another
// (".FILE.tarnwick-tmp-…"), BACKUP its backup name, DIR the directory (a directory's fsync, or the
// output directory's lock), WORK a description waiting under its hidden name, JOURNAL the journal
// of a batch of header files (".wp_hed.tmp.tarnwick-log-…"), HEADER a header file's name.
// Every call that changes a name or makes something durable (create, link, rename, renameat2,
// unlink, fsync, syncfs) is listed, each time it is made; a lock or a close is listed where the
// order depends on it. Reads, writes and the opens that change nothing are left out.
//
// What holds on every route:
//  - Nothing is renamed onto a file that this run holds open: the high-level FUSE layer (ntfs-3g,
//    exfat-fuse, fusefat) makes such a rename two, the target first moved to ".fuse_hidden…",
//    and a power cut between the two leaves the name missing. So before the rename the lock
//    moves from the original to its new contents ("flock NEW"), the original is closed
//    ("close FILE"), and its name must still lead to it as it was read (fstatat: device, inode,
//    size, modification and change time).
//  - What a live run is at is locked: the original from the moment it is taken until just before
//    the rename, its new contents from then on until after the rename (and while they are
//    written), a copy of old bytes while the file is written over, the output directory of header
//    creation for the whole run. A recovery that finds any of them locked leaves that file alone.
//  - The backup (or, without one, the copy of old bytes in place) is durable before the first new
//    byte can reach the file's name; every removal that finishes a run is durable before the run
//    reports success.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace tarnwick::convert {

struct ProtocolStep {
  std::string_view calls;    // in their order, separated by "; "
  std::string_view durable;  // once they are made
  std::string_view crash;    // a kill or a power cut right after them, and the next run
};

struct ProtocolRoute {
  std::string_view name;
  std::span<const ProtocolStep> steps;
};

// By rename, the backup a second name of the original (a batch of several files, each file's
// calls shown; the flush and the directories' syncs are shared by the batch).
inline constexpr ProtocolStep kRenameWithLink[] = {
    {"flock FILE", "nothing has changed", "nothing to do"},
    {"create NEW; flock NEW; close NEW", "nothing: NEW waits unsynced in the batch",
     "NEW, possibly torn, beside the untouched FILE: the next run removes it"},
    {"syncfs",
     "NEW with its name (one flush for the batch; fsync NEW, fsync DIR for one file or "
     "a medium not flushed whole)",
     "the same: NEW is removed"},
    {"link FILE BACKUP; fsync DIR", "BACKUP, a second name of the original",
     "FILE and BACKUP one inode, NEW durable beside them: the next run finishes, NEW taking "
     "FILE's name as below"},
    {"flock NEW; close FILE",
     "nothing changes on the disk: the lock moves to NEW, FILE is closed "
     "and its name checked",
     "as above"},
    {"rename NEW FILE", "nothing more until the directory's sync",
     "FILE holds its old bytes (as above) or its new ones with the old in BACKUP"},
    {"close NEW; fsync DIR", "FILE's new name: the run then reports it", "done"},
};

// By rename where the medium has no hard links: the backup a synced copy, renamed to its name.
inline constexpr ProtocolStep kRenameWithCopy[] = {
    {"flock FILE", "nothing has changed", "nothing to do"},
    {"create NEW; flock NEW; close NEW", "nothing: NEW waits unsynced", "NEW is removed"},
    {"syncfs", "NEW with its name", "NEW is removed"},
    {"create TMP; fsync TMP; renameat2 TMP BACKUP; fsync DIR",
     "BACKUP, a whole copy (under TMP until it is whole; without RENAME_NOREPLACE an empty BACKUP "
     "is created first and TMP renamed over it)",
     "TMP is removed (an empty BACKUP with it); a whole BACKUP with NEW durable beside it: the "
     "next "
     "run finishes, NEW taking FILE's name"},
    {"flock NEW; close FILE", "nothing changes on the disk", "as above"},
    {"rename NEW FILE", "nothing more until the directory's sync",
     "FILE holds its old or its new bytes, the old in BACKUP"},
    {"close NEW; fsync DIR", "FILE's new name", "done"},
};

// By rename without a backup (-B, or the box unchecked).
inline constexpr ProtocolStep kRenameWithoutBackup[] = {
    {"flock FILE", "nothing has changed", "nothing to do"},
    {"create NEW; flock NEW; close NEW", "nothing: NEW waits unsynced", "NEW is removed"},
    {"syncfs", "NEW with its name", "NEW is removed"},
    {"flock NEW; close FILE", "nothing changes on the disk", "NEW is removed"},
    {"rename NEW FILE", "nothing more until the directory's sync",
     "FILE holds its old bytes (NEW is removed) or its new ones; a name lost by a medium that "
     "renames in two steps gets NEW back"},
    {"close NEW; fsync DIR", "FILE's new name", "done"},
};

// In place (a file of several names, or one whose owner or attributes a new file cannot get),
// with a backup: the copy of old bytes becomes the backup by a second name.
inline constexpr ProtocolStep kInPlaceWithBackup[] = {
    {"flock FILE", "nothing has changed", "nothing to do"},
    {"create NEW; flock NEW; fsync NEW; close NEW", "NEW, synced as it is closed",
     "NEW is removed"},
    {"create TMP; fsync TMP; renameat2 TMP OLD; fsync DIR",
     "OLD, a whole copy of the old bytes, under its name",
     "OLD goes back only while FILE holds "
     "its old bytes: it does, OLD is removed"},
    {"flock OLD; link OLD BACKUP; fsync DIR", "BACKUP, a second name of OLD",
     "as above; the next run replaces that BACKUP without a question"},
    {"fsync FILE", "FILE's new bytes, written over it in place",
     "FILE may hold new bytes up to a point: OLD goes back (FILE holds what this run can have "
     "left, told by OLD and NEW), then FILE is converted again"},
    {"close OLD; unlink OLD; fsync DIR", "OLD gone, before NEW goes",
     "NEW alone beside FILE with its new bytes: NEW is removed"},
    {"unlink NEW; close FILE; fsync DIR", "NEW gone: the run then reports it", "done"},
};

// In place without a backup: the copy of old bytes goes once the new bytes are in.
inline constexpr ProtocolStep kInPlaceWithoutBackup[] = {
    {"flock FILE", "nothing has changed", "nothing to do"},
    {"create NEW; flock NEW; fsync NEW; close NEW", "NEW, synced as it is closed",
     "NEW is removed"},
    {"create TMP; fsync TMP; renameat2 TMP OLD; fsync DIR", "OLD, a whole copy of the old bytes",
     "OLD is removed, FILE holding its old bytes"},
    {"flock OLD; fsync FILE", "FILE's new bytes",
     "FILE may hold new bytes up to a point: OLD goes back, then FILE is converted again"},
    {"close OLD; unlink OLD; fsync DIR", "OLD gone, before NEW goes", "NEW is removed"},
    {"unlink NEW; close FILE; fsync DIR", "NEW gone", "done"},
};

// Header files: the descriptions of a batch wait in memory, are written down with their bytes in
// the journal, which is made durable, and only then created under names that nothing holds; one
// flush covers them, on a thread of its own while the next batch is created, and the journal goes
// (one description shown). Where the file system is not flushed whole, or for a description too
// large to wait in memory, each waits under its hidden name WORK and is renamed after its sync,
// as a rewrite's new contents are.
inline constexpr ProtocolStep kHeaderFile[] = {
    {"flock DIR", "nothing: the output directory is this run's until it ends", "nothing to do"},
    {"create JOURNAL; fsync JOURNAL; close JOURNAL; fsync DIR",
     "JOURNAL, naming every file of the batch with its bytes",
     "JOURNAL, possibly torn (then no file of it was created): the next header creation in that "
     "directory removes it"},
    {"create HEADER", "nothing: HEADER is written and waits unsynced",
     "HEADER, possibly empty or holding part of its description: the next header creation there "
     "removes it (it is this user's, of one name, and holds what JOURNAL says up to a point), "
     "keeps it when whole, and removes JOURNAL"},
    {"syncfs", "HEADER with its whole description", "HEADER is kept; JOURNAL is removed"},
    {"unlink JOURNAL; fsync DIR", "JOURNAL gone (the run's end syncs the directory)", "done"},
};

inline constexpr std::array<ProtocolRoute, 6> kReplacementProtocol = {{
    {"by rename, the backup a second name", kRenameWithLink},
    {"by rename, the backup a copy", kRenameWithCopy},
    {"by rename, no backup", kRenameWithoutBackup},
    {"in place, with a backup", kInPlaceWithBackup},
    {"in place, no backup", kInPlaceWithoutBackup},
    {"header files", kHeaderFile},
}};

}  // namespace tarnwick::convert
