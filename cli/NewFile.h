// The conversions that leave their input as it is: standard input to standard output (FILE "-"),
// and a file into a new one (-n IN OUT).
#pragma once

#include <cstdio>
#include <string>

#include "fs/FileSystem.h"
#include "jobs/Job.h"
#include "run/RunHost.h"

namespace tarnwick::cli {

struct NewFileRequest {
  std::string in;          // the file to convert; "-" standard input
  std::string out;         // the file to create; "-" standard output
  bool keepDates = false;  // a new file takes the times of IN (a file, not standard input)
  bool forceText = false;  // --force: bytes no text holds are converted all the same
  bool verbose = false;
};

// Converts `in` with the job's own work (crlf or wrd), through the very functions a rewrite uses,
// so that every byte rule is the same. No backup and no hidden file are made, and memory stays
// bounded: wrd reads an overlong argument again, which standard input allows only from a copy of
// what was read, kept in a temporary file without a name. A new file OUT is created exclusively
// (an existing one, of any kind, is never replaced) and is whole and durable under its name
// before this reports success; whatever fails, it does not appear. Messages go to `err`;
// returns the exit status: 0, 1 for a failure, 128 + the signal that stopped it.
int ConvertToNew(const jobs::Job& job, const NewFileRequest& request, run::RunHost& host,
                 fs::FileSystem& fs, std::FILE* err);

}  // namespace tarnwick::cli
