/*
 * Turns the words after the program name into an Arguments record or a one-line reason, and builds
 * the help texts from tables of lines marked with the commands they apply to. ParseArguments takes
 * one of two paths: a leading option is read as global help or version, otherwise the first word
 * names the command and decides which options are offered. Both paths run getopt_long through
 * Getopt, which shares the C library's globals optind, optopt and optarg, so one parse must end
 * before another starts. Operand rules are checked after the options.
 */
#include "cli/Arguments.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "jobs/JobTable.h"

namespace tarnwick::cli {

namespace {

// Which commands a synopsis line or an option is for.
enum Scope : unsigned {
  // Each command owns one bit, so sets of commands combine: kRewrites is 1 | 2 = 3, kJobs 7 and
  // kEvery 15.
  kWrd = 1,
  kCrlf = 2,
  kHeaders = 4,
  kInfo = 8,
  kRewrites = kWrd | kCrlf,
  kJobs = kRewrites | kHeaders,
  kEvery = kJobs | kInfo,
};

struct HelpLine {
  unsigned scope;
  const char* text;
};

// "CMD" stands for the command's name, padded to the width of the longest.
constexpr HelpLine kSynopses[] = {
    {kRewrites,
     "tarnwick-cli CMD [-B] [--overwrite-backup=ask|yes|no] [-f] [-k] [-q|-v] [-r] FILE..."},
    {kRewrites, "tarnwick-cli CMD [-f] [-k] [-q|-v] -n IN OUT"},
    {kHeaders, "tarnwick-cli CMD -o DIR [-q|-v] [-r] LOG..."},
    {kInfo, "tarnwick-cli CMD [-q] [-r] FILE..."},
    {kEvery, "tarnwick-cli COMMAND [options] --files0-from=F"},
    {kEvery, "tarnwick-cli [COMMAND] --help"},
    {kEvery, "tarnwick-cli [COMMAND] --version"},
};

// These rows feed the help only; ParseArguments builds the table that getopt_long reads, so an
// option added in one place needs the other as well. Each description starts at column 34, where
// OptionHelp looks for the list of commands to cut.
constexpr HelpLine kOptions[] = {
    {kRewrites,
     "  -B, --no-backup                 wrd, crlf: do not keep the backup (.bak) of a rewritten "
     "file"},
    {kRewrites,
     "      --overwrite-backup=WHEN     wrd, crlf: replace an existing backup: ask, yes or no"},
    {kRewrites,
     "  -f, --force                     wrd, crlf: convert a binary file all the same (never "
     "UTF-16)"},
    {kRewrites, "  -k, --keep-date                 wrd, crlf: a rewritten file keeps its dates"},
    {kRewrites,
     "  -n, --new-file                  wrd, crlf: IN OUT: IN converted into the new file "
     "OUT"},
    {kHeaders,
     "  -o, --output=DIR                headers: the directory that receives the header "
     "files"},
    {kEvery, "  -q, --quiet                     failures only, and at most one closing line"},
    {kJobs,
     "  -v, --verbose                   wrd, crlf, headers: one line per file with what was "
     "done"},
    {kEvery, "  -r, --recursive                 a directory stands for the files of its tree"},
    {kEvery,
     "      --files0-from=F             take the names from F, separated by NULs (- is "
     "stdin)"},
    {kEvery, "  -h, --help                      this help"},
    {kEvery, "      --version                   the version"},
};

constexpr struct {
  const char* name;
  Scope scope;
} kCommandScopes[] = {{"wrd", kWrd}, {"crlf", kCrlf}, {"headers", kHeaders}, {"info", kInfo}};

unsigned ScopeOf(const std::string& command) {
  for (const auto& c : kCommandScopes) {
    if (command == c.name) return c.scope;
  }
  // An empty or unknown name gets every line, which is how the general help is made.
  return kEvery;
}

}  // namespace

std::string UsageText(const std::string& command) {
  const unsigned scope = ScopeOf(command);
  std::vector<std::string> lines;
  // A command's own lines together, in the order of the commands.
  for (const auto& c : kCommandScopes) {
    if ((c.scope & scope) == 0) continue;
    std::string name = c.name;
    // Aligned with the other commands' lines; alone, a command needs no room for them.
    if (command.empty()) name.resize(std::strlen("headers"), ' ');
    for (const HelpLine& line : kSynopses) {
      std::string synopsis = line.text;
      const auto at = synopsis.find("CMD");
      if (at != std::string::npos && (line.scope & c.scope) != 0)
        lines.push_back(synopsis.replace(at, 3, name));
    }
  }
  for (const HelpLine& line : kSynopses) {
    std::string synopsis = line.text;
    if ((line.scope & scope) == 0 || synopsis.find("CMD") != std::string::npos) continue;
    if (!command.empty()) {
      // The bracketed form is tried first because it contains the other: for wrd, "[COMMAND]
      // --help" becomes "wrd --help", not "[wrd] --help".
      for (const char* general : {"[COMMAND]", "COMMAND"}) {
        if (const auto at = synopsis.find(general); at != std::string::npos) {
          synopsis.replace(at, std::strlen(general), command);
          break;
        }
      }
    }
    lines.push_back(synopsis);
  }
  std::string text;
  for (const std::string& line : lines)
    text += (text.empty() ? "usage: " : "       ") + line + "\n";
  return text;
}

std::string OptionHelp(const std::string& command) {
  const unsigned scope = ScopeOf(command);
  std::string text;
  for (const HelpLine& line : kOptions) {
    if ((line.scope & scope) == 0) continue;
    std::string row = line.text;
    // A command's own help needs no "wrd, crlf: " to say which commands take an option.
    constexpr std::size_t kDescription = 34;
    // Only the first colon counts, and only lowercase letters, commas and blanks may stand before
    // it. For -n the row reads "wrd, crlf: IN OUT: ...", the colon is at 34 + 9 = 43, and 43 + 2 -
    // 34 = 11 characters go, which leaves "IN OUT: ...".
    const auto colon = row.find(": ", kDescription);
    if (!command.empty() && colon != std::string::npos &&
        row.find_first_not_of("abcdefghijklmnopqrstuvwxyz, ", kDescription) == colon) {
      row.erase(kDescription, colon + 2 - kDescription);
    }
    text += row + "\n";
  }
  return text;
}

namespace {

// Codes from 256 up cannot collide with the option letters, which are chars; NeedsArgument relies
// on that limit to tell the two kinds apart.
enum LongOnly { kOverwriteBackup = 256, kFiles0From, kVersion };

bool ParseOverwrite(std::string_view value, Overwrite& overwrite) {
  if (value == "ask")
    overwrite = Overwrite::Ask;
  else if (value == "yes")
    overwrite = Overwrite::Yes;
  else if (value == "no")
    overwrite = Overwrite::No;
  else
    return false;
  return true;
}

// Runs getopt_long over `args` with argv[0] standing for `name`.
class Getopt {
 public:
  Getopt(const std::string& name, const std::vector<std::string>& args) : strings_(args) {
    // The name goes in before any pointer is taken, since the insertion moves the strings. From
    // then on strings_ must stay unchanged, as argv_ points into it.
    strings_.insert(strings_.begin(), name);
    for (std::string& s : strings_) argv_.push_back(s.data());
    argv_.push_back(nullptr);
    optind = 0;  // glibc starts afresh, permutation state included
    opterr = 0;  // the reasons are ours
  }
  int Next(const char* shortOptions, const option* longOptions) {
    return getopt_long(static_cast<int>(strings_.size()), argv_.data(), shortOptions, longOptions,
                       nullptr);
  }
  // The argument that getopt_long looked at last.
  std::string Last() const { return strings_[static_cast<std::size_t>(optind - 1)]; }
  // The operands, in their order, once every option is taken.
  std::vector<std::string> Operands() const { return {argv_.begin() + optind, argv_.end() - 1}; }

 private:
  // Owns the characters and keeps the order given; getopt_long reorders only the pointers in
  // argv_, moving operands behind the options.
  std::vector<std::string> strings_;
  std::vector<char*> argv_;
};

std::string Unknown(const Getopt& getopt, const option* longOptions, const std::string& command) {
  const std::string last = getopt.Last();
  // glibc names the option in optopt when only its argument was wrong ("--recursive=yes").
  if (last.starts_with("--") && last.find('=') != std::string::npos && optopt != 0) {
    for (const option* o = longOptions; o->name != nullptr; ++o) {
      // The table's full name is shown even when an abbreviation was typed: "--rec=yes" gives
      // "option '--recursive' takes no argument".
      if (o->val == optopt && o->has_arg == no_argument)
        return "option '--" + std::string(o->name) + "' takes no argument";
    }
  }
  // For a short option optopt holds the rejected letter, so "-Bz" is reported as "-z" alone; an
  // unknown long option leaves optopt at 0 and is shown as typed up to any '=', "--foo=3" as
  // "--foo".
  const std::string shown = last.starts_with("--") || optopt == 0
                                ? last.substr(0, last.find('='))
                                : std::string("-") + static_cast<char>(optopt);
  return "unknown or ambiguous option '" + shown + "'" +
         (command.empty() ? std::string() : " for " + command);
}

std::string NeedsArgument(const Getopt& getopt) {
  // A long option that shares a letter's code is shown by that letter, so a bare --output is
  // reported as "-o"; --files0-from has code 257, above the letters, and is shown as typed.
  const std::string shown =
      optopt != 0 && optopt < 256 ? std::string("-") + static_cast<char>(optopt) : getopt.Last();
  return "option '" + shown + "' needs an argument";
}

// An option put before the command, as in "tarnwick-cli -B crlf a.txt": the reason shows where it
// belongs.
std::optional<std::string> OptionBeforeCommand(const std::vector<std::string>& args) {
  std::string options;
  for (const std::string& arg : args) {
    if (arg == "--") break;
    // For "-B crlf a.txt" the loop has gathered " -B" when it meets crlf, and suggests
    // "tarnwick-cli crlf -B ...". Words that are no command are gathered too, so an option's value
    // stays beside it.
    if (arg == kInfoCommand || jobs::FindJob(std::string_view(arg)) != nullptr)
      return "options follow the command: tarnwick-cli " + arg + options + " ...";
    options += " " + arg;
  }
  return std::nullopt;
}

}  // namespace

// On failure `parsed` may be filled in part, so it must not be used then.
bool ParseArguments(const std::vector<std::string>& args, Arguments& parsed, std::string& error) {
  parsed = Arguments{};
  if (args.empty()) {
    error = "no command given";
    return false;
  }
  if (!args[0].empty() && args[0][0] == '-') {
    static const option kGlobal[] = {
        {"help", no_argument, nullptr, 'h'}, {"version", no_argument, nullptr, kVersion}, {}};
    Getopt getopt("tarnwick-cli", args);
    // The '+' stops at the first word that is no option, so "--help wrd -x" never looks at -x; the
    // ':' makes a missing argument come back as ':' instead of '?'.
    for (int c; (c = getopt.Next("+:h", kGlobal)) != -1;) {
      if (c == 'h')
        parsed.help = true;
      else if (c == kVersion)
        parsed.version = true;
      else {
        error = c == ':' ? NeedsArgument(getopt) : Unknown(getopt, kGlobal, "");
        // An unknown option before a real command gets the more useful hint; with no command among
        // the words the plain reason stays.
        if (c != ':') error = OptionBeforeCommand(args).value_or(error);
        return false;
      }
    }
    if (!parsed.help && !parsed.version) {
      error = "no command given";
      return false;
    }
    return true;
  }

  parsed.command = args[0];
  const bool info = parsed.command == kInfoCommand;
  if (!info) {
    parsed.job = jobs::FindJob(std::string_view(parsed.command));
    if (parsed.job == nullptr) {
      error = "unknown command '" + parsed.command + "'";
      return false;
    }
  }
  // From here on a null job means info, so both flags are false for it and it gets only the common
  // options.
  const bool rewrites = parsed.job != nullptr && parsed.job->rewritesInPlace;
  const bool outputDir = parsed.job != nullptr && parsed.job->needsOutputDir;

  // Only the command's own options are offered, so that an abbreviation is resolved among them.
  std::vector<option> longOptions = {
      {"help", no_argument, nullptr, 'h'},
      {"quiet", no_argument, nullptr, 'q'},
      {"recursive", no_argument, nullptr, 'r'},
      {"files0-from", required_argument, nullptr, kFiles0From},
      {"version", no_argument, nullptr, kVersion},
  };
  std::string shortOptions = ":hqr";
  if (parsed.job != nullptr) {
    longOptions.push_back({"verbose", no_argument, nullptr, 'v'});
    shortOptions += "v";
  }
  if (rewrites) {
    longOptions.push_back({"no-backup", no_argument, nullptr, 'B'});
    longOptions.push_back({"overwrite-backup", required_argument, nullptr, kOverwriteBackup});
    longOptions.push_back({"keep-date", no_argument, nullptr, 'k'});
    longOptions.push_back({"new-file", no_argument, nullptr, 'n'});
    longOptions.push_back({"force", no_argument, nullptr, 'f'});
    shortOptions += "Bfkn";
  }
  if (outputDir) {
    longOptions.push_back({"output", required_argument, nullptr, 'o'});
    shortOptions += "o:";
  }
  // The zero entry ends the table for getopt_long and for the loop in Unknown. Nothing may be
  // added after it.
  longOptions.push_back({});

  const std::vector<std::string> rest(args.begin() + 1, args.end());
  Getopt getopt("tarnwick-cli " + parsed.command, rest);
  for (int c; (c = getopt.Next(shortOptions.c_str(), longOptions.data())) != -1;) {
    switch (c) {
      case 'h':
        parsed.help = true;
        break;
      case kVersion:
        parsed.version = true;
        break;
      case 'q':  // the last of -q and -v counts, so that an alias can be overridden
        parsed.quiet = true;
        parsed.verbose = false;
        break;
      case 'v':
        parsed.verbose = true;
        parsed.quiet = false;
        break;
      case 'k':
        parsed.keepDates = true;
        break;
      case 'n':
        parsed.newFile = true;
        break;
      case 'r':
        parsed.recursive = true;
        break;
      case 'B':
        parsed.keepBackups = false;
        break;
      case 'f':
        parsed.forceText = true;
        break;
      case 'o':
        parsed.outputDir = optarg;
        break;
      case kFiles0From:
        parsed.namesFromFile = true;
        parsed.files0From = optarg;
        break;
      case kOverwriteBackup:
        if (!ParseOverwrite(optarg, parsed.overwrite)) {
          error = "--overwrite-backup takes ask, yes or no, not '" + std::string(optarg) + "'";
          return false;
        }
        break;
      case ':':
        error = NeedsArgument(getopt);
        return false;
      default:
        error = Unknown(getopt, longOptions.data(), parsed.command);
        return false;
    }
  }
  // Valid only now: when the loop has ended, optind marks the first operand, with a "--" already
  // passed.
  parsed.files = getopt.Operands();
  // Help and version skip the operand rules below, so "wrd --help" needs no FILE; a bad option
  // beside them has already failed in the loop.
  if (parsed.help || parsed.version) return true;
  if (outputDir && parsed.outputDir.empty()) {
    error = parsed.command + " needs an output directory: -o DIR";
    return false;
  }
  if (parsed.newFile) {
    if (parsed.recursive || parsed.namesFromFile) {
      error = std::string(parsed.recursive ? "-r" : "--files0-from") +
              " cannot be combined with -n (--new-file)";
      return false;
    }
    if (parsed.files.size() != 2) {
      error = "-n (--new-file) takes two operands, IN and OUT";
      return false;
    }
    // Leaves before the rule on '-' below, so IN and OUT may each be the standard stream here.
    return true;
  }
  if (parsed.namesFromFile) {
    if (!parsed.files.empty()) {
      error = "file operands cannot be combined with --files0-from";
      return false;
    }
    return true;
  }
  if (parsed.files.empty()) {
    error = parsed.recursive ? "no DIR given" : outputDir ? "no LOG given" : "no FILE given";
    return false;
  }
  // Standard input is one stream, read once: it can be no part of a list or a tree.
  if (std::find(parsed.files.begin(), parsed.files.end(), kStandardStream) != parsed.files.end() &&
      (parsed.files.size() > 1 || parsed.recursive)) {
    // For example, "headers -o out - a.log" gives "... must be the only LOG", and "wrd -r -" gives
    // "... the only FILE, without -r".
    error = std::string("'-' (standard input) must be the only ") + (outputDir ? "LOG" : "FILE") +
            (parsed.recursive ? ", without -r" : "");
    return false;
  }
  return true;
}

}  // namespace tarnwick::cli
