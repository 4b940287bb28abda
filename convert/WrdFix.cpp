#include "convert/WrdFix.h"

#include <utility>
#include <vector>

#include "convert/Backup.h"
#include "convert/Rewrite.h"
#include "text/ShiftJis.h"

namespace tarnwick::convert {

namespace {

constexpr const char* kFileLine = "変更中のﾌｧｲﾙ: ";
constexpr const char* kCountLine = "変更ﾌｧｲﾙ数: ";
constexpr const char* kChanges = "   変更数: ";
constexpr std::string_view kCommand = "@LOCATE(";

std::string CountLine(std::int64_t files, std::int64_t changes) {
  return kCountLine + std::to_string(files) + kChanges + std::to_string(changes);
}

}  // namespace

// Exchanging in place, command after command, moves the rest of the argument text each time and is
// quadratic for a line full of commands. What the step-by-step exchange does can be produced in
// one pass instead. Take a command at q whose first ")" is at r. Nothing between q and r is a ")",
// and nothing from r on ever moves. When its first "," is at c, the line becomes
//   line[..q+8) + H + ";" + line[q+8..c) + line[r..]    with H = line(c..r)
// so the next command is searched in H, which is original text, and everything the exchange put
// after H is free of commas: no later command can take a comma from there. A command found in H
// has the same ")" at r and exchanges the same way, appending its own first argument behind the
// earlier ones. Once a command in H finds no comma before r, no later one before r can either,
// and the stretch up to r is final. So each stretch up to a ")" is written as: the text before
// each exchanged command's arguments, the rest of H, then ";" and each moved first argument in
// the order of the exchanges.
std::int64_t ExchangeLocate(std::string_view line, std::string& out,
                            const std::function<void()>& onExchange) {
  out.clear();
  if (line.find('@') == std::string_view::npos) return 0;
  std::int64_t exchanges = 0;
  std::vector<std::pair<std::size_t, std::size_t>> moved;  // first arguments, [begin, end)
  std::size_t pos = 0;  // everything before pos is written
  for (;;) {
    std::size_t q = text::FindAscii(line, kCommand, pos, true);
    if (q == std::string_view::npos) break;
    const std::size_t r = text::FindChar(line, ')', q + kCommand.size());
    if (r == std::string_view::npos) break;  // no ")" after here: nothing can change any more
    const std::string_view stretch = line.substr(0, r);
    std::size_t h = pos;  // start of the text of this stretch not yet written
    moved.clear();
    while (q != std::string_view::npos) {
      const std::size_t args = q + kCommand.size();
      const std::size_t c = text::FindChar(stretch, ',', args);
      if (c == std::string_view::npos) break;
      out.append(line.substr(h, args - h));
      moved.emplace_back(args, c);
      ++exchanges;
      if (onExchange) onExchange();
      h = c + 1;
      q = text::FindAscii(stretch, kCommand, h, true);
    }
    out.append(line.substr(h, r - h));
    for (const auto& [begin, end] : moved) {
      out += ';';
      out.append(line.substr(begin, end - begin));
    }
    pos = r;
  }
  out.append(line.substr(pos));
  return exchanges;
}

void FileOpen1(run::RunContext& ctx, const std::string& path) {
  std::int64_t changes = 0;
  ctx.progress.BeginFile(kFileLine + path, CountLine(ctx.state.FileCount, 0));
  std::int64_t size = 0;
  ctx.failures.Step(ctx.fs.Size(path, size), path);

  std::string backup;
  if (!PrepareBackup(ctx, path, backup)) return;

  const auto countExchange = [&] {
    ++changes;
    ctx.progress.CountLine(CountLine(ctx.state.FileCount, changes));
  };
  const bool rewritten = RewriteFromBackup(
      ctx, path, backup, [&](text::LineReader& in, BufferedWriter& out) -> std::error_code {
        std::int64_t consumed = 0;
        std::string line, exchanged;
        while (in.NextLine(line)) {
          consumed += static_cast<std::int64_t>(line.size());
          out.Write(ExchangeLocate(line, exchanged, countExchange) > 0 ? exchanged : line);
          out.Write("\r\n");
          ctx.progress.Percent(consumed, size);
          if (out.Error()) return out.Error();
        }
        return in.Error();
      });
  if (!rewritten) return;

  if (changes == 0) {
    // Nothing to fix: the backup, which kept the file's mode and time, goes back in one step, so
    // the file is never missing and is exactly as it was.
    ctx.failures.Step(ctx.fs.RenameOver(backup, path), path, KeptBackupNote(backup));
    return;
  }
  ReleaseBackup(ctx, backup);
  ++ctx.state.FileCount;
  ctx.progress.CountLine(CountLine(ctx.state.FileCount, changes));
}

}  // namespace tarnwick::convert
