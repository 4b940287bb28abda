#include <gtest/gtest.h>

#include <random>

#include "header/OutputNames.h"

namespace tarnwick::header {
namespace {

TEST(OutputNames, CountsEveryListedEntryAsTaken) {
  OutputNames names;
  names.Reset({{"1.doc", true}, {"3.doc", true}, {"2.doc", false}, {"VIEWER.doc", true}});
  EXPECT_TRUE(names.Taken("2.doc"));  // a directory: the refusing rename would say so too
  EXPECT_EQ(names.FirstFree("", ".doc"), 4);
  EXPECT_EQ(names.FirstFree("VIEWER.", ""), 1);
}

// The remembered start point must never change the answer of a search from 1.
TEST(OutputNames, FirstFreeIsThatOfASearchFromOne) {
  std::mt19937 random(7);
  OutputNames names;
  std::vector<fs::DirectoryEntry> listed;
  for (int n = 1; n <= 60; ++n) {
    if (random() % 3 != 0) listed.push_back({"A." + std::to_string(n), true});
    if (random() % 2 != 0) listed.push_back({std::to_string(n) + ".doc", true});
  }
  names.Reset(listed);
  const std::pair<std::string, std::string> patterns[] = {{"A.", ""}, {"", ".doc"}, {"B.", ""}};
  for (int step = 0; step < 500; ++step) {
    const auto& [prefix, suffix] = patterns[random() % 3];
    int fromOne = 1;
    while (names.Taken(OutputNames::Numbered(prefix, fromOne, suffix))) ++fromOne;
    ASSERT_EQ(names.FirstFree(prefix, suffix), fromOne) << prefix << "n" << suffix;
    // Sometimes the candidate is stored, sometimes a name further on is taken by someone else.
    if (random() % 2 == 0) names.Take(OutputNames::Numbered(prefix, fromOne, suffix));
    names.Take(OutputNames::Numbered(prefix, fromOne + static_cast<int>(random() % 4), suffix));
  }
}

TEST(OutputNames, EndsTheSearchAtTheLastNumber) {
  OutputNames names;
  for (int n = 1; n < OutputNames::kLastNumber; ++n) names.Take("V." + std::to_string(n));
  EXPECT_EQ(names.FirstFree("V.", ""), OutputNames::kLastNumber);
  names.Take("V.32767");
  EXPECT_EQ(names.FirstFree("V.", ""), 0);
  EXPECT_EQ(names.FirstFree("V.", ""), 0);
}

}  // namespace
}  // namespace tarnwick::header
