// Corpus replay: every file of the target's corpus directory (the seeds and
// every input that ever found a fault) runs through the target's fuzz entry,
// so that a fault once fixed stays fixed.  Built with the ordinary compiler;
// no libFuzzer needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static std::vector<std::string> corpus_files() {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(FUZZ_CORPUS_DIR, ec)) {
    if (e.is_regular_file()) files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class CorpusReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusReplay, RunsWithoutAFault) {
  std::ifstream f(GetParam(), std::ios::binary);
  ASSERT_TRUE(f.good()) << GetParam();
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  fuzz_set_abort(false);
  for (int undo : {0, 1}) {  // without, then with the undo history
    fuzz_set_undo(undo);
    LLVMFuzzerTestOneInput(data.data(), data.size());
    EXPECT_EQ(fuzz_last_failure(), "") << GetParam() << (undo ? " with the undo history" : "");
  }
  fuzz_set_undo(2);
}

TEST(CorpusReplayDir, HasSeeds) {
  EXPECT_GE(corpus_files().size(), 5u) << FUZZ_CORPUS_DIR;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusReplay, ::testing::ValuesIn(corpus_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string n = std::filesystem::path(info.param).filename().string();
                           for (char& c : n) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return n + "_" + std::to_string(info.index);
                         });
