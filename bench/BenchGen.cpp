// Writes the benchmark inputs: Shift-JIS texts of a given size, generated, never copied from
// anywhere.
//   tarnwick-bench-gen cr-text MIB FILE   lines ending in CR alone
//   tarnwick-bench-gen wrd MIB FILE       a WRD script, a @LOCATE(x,y) on every third line, CR LF
//   tarnwick-bench-gen one-line MIB FILE  text with LF-only ends: a single line for the CR rule
//   tarnwick-bench-gen wrd-line MIB FILE  a WRD script that is one single line of @LOCATE(x,y)
//   tarnwick-bench-gen wrd-argument MIB FILE  one @LOCATE(x,1) whose x fills the whole file
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

std::mt19937 rng(1996);

// One Shift-JIS character: kanji, hiragana, ASCII or half-width katakana.
void AppendChar(std::string& out) {
  switch (rng() % 4) {
    case 0: {
      out += static_cast<char>(0x88 + rng() % 0x17);
      unsigned trail = 0x40 + rng() % 0xBC;
      if (trail == 0x7F) trail = 0x80;
      out += static_cast<char>(trail);
      break;
    }
    case 1:
      out += '\x82';
      out += static_cast<char>(0x9F + rng() % 0x53);
      break;
    case 2:
      out += static_cast<char>('a' + rng() % 26);
      break;
    default:
      out += static_cast<char>(0xA6 + rng() % 0x38);
      break;
  }
}

void AppendText(std::string& out, int chars) {
  for (int i = 0; i < chars; ++i) AppendChar(out);
}

// "@LOCATE(", text up to the size, ",1)" CR LF: one argument as long as the file.
bool WriteOneArgument(std::FILE* out, long long target) {
  const std::string head = "@LOCATE(", tail = ",1)\r\n";
  if (std::fputs(head.c_str(), out) < 0) return false;
  long long written = static_cast<long long>(head.size() + tail.size());
  std::string chunk;
  while (written < target) {
    chunk.clear();
    AppendText(chunk, 1 << 19);
    if (static_cast<long long>(chunk.size()) > target - written) {
      // Cut on a character boundary, then fill up with ASCII.
      std::size_t cut = 0;
      const auto room = static_cast<std::size_t>(target - written);
      while (cut < room) {
        const auto byte = static_cast<unsigned char>(chunk[cut]);
        const std::size_t length = (byte >= 0x81 && byte <= 0x9F) || byte >= 0xE0 ? 2 : 1;
        if (cut + length > room) break;
        cut += length;
      }
      chunk.resize(cut);
      chunk.append(room - cut, 'x');
    }
    if (std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size()) return false;
    written += static_cast<long long>(chunk.size());
  }
  return std::fputs(tail.c_str(), out) >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: tarnwick-bench-gen cr-text|wrd|one-line|wrd-line|wrd-argument MIB FILE\n");
    return 2;
  }
  const std::string kind = argv[1];
  const long long target = std::atoll(argv[2]) * 1024 * 1024;
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  if (kind == "wrd-argument") {
    if (!WriteOneArgument(out, target) || std::fclose(out) != 0) {
      std::perror(argv[3]);
      return 1;
    }
    return 0;
  }
  long long written = 0;
  std::string chunk;
  long long line = 0;
  while (written < target) {
    chunk.clear();
    while (chunk.size() < (1 << 20)) {
      if (kind == "cr-text") {
        AppendText(chunk, 10 + static_cast<int>(rng() % 30));
        chunk += '\r';
      } else if (kind == "wrd") {
        if (line % 3 == 0) {
          chunk += "@LOCATE(" + std::to_string(rng() % 80) + "," + std::to_string(rng() % 25) + ")";
        } else if (line % 3 == 1) {
          chunk += "@WAIT(" + std::to_string(rng() % 100) + ")";
        }
        AppendText(chunk, 8 + static_cast<int>(rng() % 20));
        chunk += "\r\n";
      } else if (kind == "wrd-line") {
        chunk += "@LOCATE(" + std::to_string(rng() % 80) + "," + std::to_string(rng() % 25) + ")";
        AppendText(chunk, 2);
      } else {
        AppendText(chunk, 30);
        chunk += '\n';
      }
      ++line;
    }
    // The file ends exactly at its size, with a whole last line, so that every tool sees the same
    // lines: cut after the last line end that fits, fill up with ASCII, end the line.
    const long long room = target - written;
    if (room <= static_cast<long long>(chunk.size())) {
      const std::string end = kind == "wrd" || kind == "wrd-line" ? "\r\n"
                              : kind == "one-line"                ? "\n"
                                                                  : "\r";
      const std::size_t size = static_cast<std::size_t>(room);
      const std::size_t cut = chunk.find_last_of("\r\n", size - end.size() - 1);
      chunk.resize(cut == std::string::npos ? 0 : cut + 1);
      chunk.append(size - end.size() - chunk.size(), 'x');
      chunk += end;
    }
    const std::size_t n =
        room < static_cast<long long>(chunk.size()) ? static_cast<std::size_t>(room) : chunk.size();
    if (std::fwrite(chunk.data(), 1, n, out) != n) {
      std::perror(argv[3]);
      return 1;
    }
    written += static_cast<long long>(n);
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
