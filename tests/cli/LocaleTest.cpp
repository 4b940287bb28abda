// The batch front end takes the user's locale for the system's error texts only: every rule about
// bytes and names gives the same result in every locale.
#include <gtest/gtest.h>
#include <locale.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/HeaderTestSupport.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

using test::TempDir;
using test::WriteFile;

// One command of the table, run in a directory prepared afresh for each locale.
struct Step {
  const char* command;  // after "tarnwick-cli", for sh -c
};

// Each job's acceptance cases with what a locale could change: Shift-JIS bytes (lead bytes are
// letters in no locale), the case of backup names and patterns (in Turkish, "i" and "I" are no
// pair), the order of a pattern's and a tree's names (a locale's collation would sort "B" after
// "a"), header names formed from Shift-JIS, and the report's counts.
const Step kSteps[] = {
    {"crlf -r arc"},
    {"crlf list.txt"},  // LIST.BAK exists: the file is left alone for it
    {"crlf --overwrite-backup=yes FILE.TXT"},
    {"wrd -B '*.WRD'"},
    {"info -r arc"},
    {"info 'LIST*.TXT' '?.txt'"},
    {"headers -o out worked.log"},
    {"crlf -v -B -- I.doc i.hed"},
};

void Prepare(const TempDir& dir) {
  std::filesystem::create_directories(dir / "arc/sub");
  std::filesystem::create_directory(dir / "out");
  WriteFile(dir / "arc/B.txt", "b\r");
  WriteFile(dir / "arc/a.txt", "a\r");
  WriteFile(dir / "arc/\xC3\xA9.txt", "\x83\x0D\r");  // a lead byte before a CR
  WriteFile(dir / "arc/sub/i.TXT", "i\r");
  WriteFile(dir / "list.txt", "l\r");
  WriteFile(dir / "LIST.BAK", "old");
  WriteFile(dir / "FILE.TXT", "f\r");
  WriteFile(dir / "file.bak", "old");
  WriteFile(dir / "song.wrd", "@locate(1,2)\x82\x40@LOCATE(3,4)\r\n");
  WriteFile(dir / "I.doc", "I\r");
  WriteFile(dir / "i.hed", "i\r");
  WriteFile(dir / "b.txt", "");
  WriteFile(dir / "worked.log",
            test::ReadFile(std::string(TARNWICK_FIXTURES) + "/header/worked-example.log"));
}

// Everything a run over the table shows: each step's status and output, then every file's bytes.
std::string RunTable(const std::string& locale) {
  TempDir dir;
  Prepare(dir);
  std::string record;
  for (const Step& step : kSteps) {
    const auto result = test::RunProgram(
        "/bin/sh", {"-c", "LC_ALL=" + locale + " LANGUAGE= '" + TARNWICK_CLI + "' " + step.command},
        dir.Path());
    record += std::string("$ ") + step.command + "\n" + std::to_string(result.status) + "\n" +
              result.out + "--\n" + result.err + "==\n";
  }
  std::map<std::string, std::string> files;  // in name order: directories keep their own
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) {
    if (entry.is_regular_file())
      files[entry.path().string().substr(dir.Path().size())] = test::ReadFile(entry.path());
  }
  for (const auto& [name, bytes] : files) record += name + ": " + bytes + "\n";
  return record;
}

bool Available(const char* locale) {
  const locale_t l = ::newlocale(LC_ALL_MASK, locale, static_cast<locale_t>(0));
  if (l == static_cast<locale_t>(0)) return false;
  ::freelocale(l);
  return true;
}

class InLocale : public ::testing::TestWithParam<const char*> {};

TEST_P(InLocale, EveryJobGivesWhatItGivesInC) {
  if (!Available(GetParam())) {
    GTEST_SKIP() << GetParam() << " is not generated here (scripts/install-deps generates it)";
  }
  const std::string c = RunTable("C");
  // The table means something: the rules it holds to are seen at work in C.
  for (const char* seen : {
           "バックアップファイル「list.bak」が既に存在するので",
           "1\t0\t0\t0\t0\tarc/B.txt\n1\t0\t0\t0\t0\tarc/a.txt\n1\t0\t0\t0\t0\tarc/sub/i.TXT\n",
           "0\t1\t0\t0\t0\tlist.txt\n",
           "/FILE.TXT: f\r\n\n/I.doc: I\r\n\n/LIST.BAK: old\n",
           "/file.bak: f\r\n",
           "/song.wrd: @locate(2;1)\x82\x40@LOCATE(4;3)\r\n",
           "I.doc: converted (no backup)\ni.hed: converted (no backup)\n",
           "/out/VIEWER.doc: ",
       }) {
    EXPECT_NE(c.find(seen), std::string::npos) << seen << "\n" << c;
  }
  EXPECT_EQ(RunTable(GetParam()), c);
}

INSTANTIATE_TEST_SUITE_P(Locales, InLocale,
                         ::testing::Values("ja_JP.UTF-8", "tr_TR.UTF-8", "C.UTF-8"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The system's own error texts are the one thing that follows the locale.
TEST(InLocale, SystemErrorTextsFollowTheLocale) {
  if (!Available("ja_JP.UTF-8")) GTEST_SKIP() << "ja_JP.UTF-8 is not generated here";
  if (!test::Exists("/usr/share/locale/ja/LC_MESSAGES/libc.mo"))
    GTEST_SKIP() << "the C library's Japanese texts are not installed";
  const auto run = [](const std::string& locale) {
    return test::RunProgram("/bin/sh", {"-c", "LC_ALL=" + locale + " LANGUAGE= '" + TARNWICK_CLI +
                                                  "' info --files0-from=none"})
        .err;
  };
  EXPECT_NE(run("C").find("No such file or directory"), std::string::npos);
  const std::string japanese = run("ja_JP.UTF-8");
  EXPECT_EQ(japanese.find("No such file or directory"), std::string::npos) << japanese;
  EXPECT_EQ(japanese.rfind("tarnwick-cli: cannot read the list of names 'none'", 0), 0u)
      << japanese;
}

}  // namespace
}  // namespace tarnwick
