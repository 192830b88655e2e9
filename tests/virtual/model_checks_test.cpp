// The model's entry checks (debug builds only): a routine handed a record
// that is not locked, or a paragraph that is not open, stops at its entry
// instead of reading through a stale pointer.
#include <gtest/gtest.h>

#include "vtxm.h"

namespace {

#ifndef NDEBUG
TEST(ModelChecks, EntryStopsAtAnUnlockedRecordOrAClosedParagraph) {
  TXRecord unlocked{};
  unlocked.par_block = 1;  // has a paragraph array, but it is not open
  unlocked.num_pars = 1;
  EXPECT_DEATH(vtxm_num_line_chars(&unlocked, 0, 0), "VTXM_EXPECT_LOCKED|par_block");
  EXPECT_DEATH(vtxm_line_start(nullptr, 1, 0), "p\\) != nullptr|VTXM_EXPECT_OPEN");

  // A record without paragraphs is a locked record as far as the check can
  // tell: the routine runs and answers.
  TXRecord empty{};
  EXPECT_EQ(vtxm_num_line_chars(&empty, 0, 0), 0);
}
#endif

}  // namespace
