// Fixture of the harness's reference tests and the reduced fault tests: one
// word-wrapping object (100-pixel margin, 10-pixel characters) in the shared
// test window, ending with the shared leak and state check.
#ifndef FUZZ_FIXTURE_H
#define FUZZ_FIXTURE_H

#include "tx_fixture.h"

class FuzzObjectTest : public TxTest {
 protected:
  void SetUp() override {
    TxTest::SetUp();
    font_ = make_font(10, 2, 10, 4);
    NuqRect er{0, 0, 200, 300};
    tx_ = nuqv_tx_create(win_, &er, NUQV_TX_WORD_WRAP, font_, 100, 0);
    ASSERT_NE(tx_, 0u);
    txs_.push_back(tx_);
  }
  uint32_t font_ = 0, tx_ = 0;
};

#endif  // FUZZ_FIXTURE_H
