// Fixture for the stand-in's own tests: windows made through it are destroyed
// at the end, and every test must leave the stand-in's counts of movable
// blocks, locks, windows, fonts and class objects as it found them.
#ifndef SIM_FIXTURE_H
#define SIM_FIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "nuqs.h"

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nuqs_fail_alloc(0);
    nuqs_error_clear();
    gmem0_ = nuqs_gmem_live();
    locked0_ = nuqs_gmem_locked();
    wins0_ = nuqs_win_live();
    fonts0_ = nuqs_font_live();
    cxos0_ = nuqs_cxo_live();
  }

  void TearDown() override {
    nuqs_fail_alloc(0);
    for (size_t i = windows_.size(); i-- > 0;) nuqk_vobj_destroy(windows_[i]);
    windows_.clear();
    nuqs_clipboard_clear();
    EXPECT_EQ(nuqs_gmem_live(), gmem0_) << "movable blocks leaked";
    EXPECT_EQ(nuqs_gmem_locked(), locked0_) << "a movable block is still locked";
    EXPECT_EQ(nuqs_win_live(), wins0_) << "windows left alive";
    EXPECT_EQ(nuqs_font_live(), fonts0_) << "fonts left alive";
    EXPECT_EQ(nuqs_cxo_live(), cxos0_) << "class objects left alive";
  }

  // A window of the given client size at (top, left) of its parent (0: the
  // first root).  Destroyed at the end of the test.
  uint32_t window(int16_t height = 50, int16_t width = 80, uint32_t parent = 0,
                  NuqWinHandler handler = nullptr, int16_t top = 0, int16_t left = 0) {
    NuqRect r{top, left, static_cast<int16_t>(top + height), static_cast<int16_t>(left + width)};
    uint32_t w = nuqk_win_create(1, &r, "t", 0, parent, 0, -1, handler, 0);
    EXPECT_NE(w, 0u);
    windows_.push_back(w);
    return w;
  }

  std::vector<uint32_t> windows_;
  int gmem0_ = 0, locked0_ = 0, wins0_ = 0, fonts0_ = 0, cxos0_ = 0;
};

#endif  // SIM_FIXTURE_H
