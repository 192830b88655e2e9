// Smoke test: the library loads in virtual-object mode and rejects bad ids.
#include "tx_fixture.h"

class Smoke : public TxTest {};

TEST_F(Smoke, InvalidIdGivesFailureValue) {
  EXPECT_EQ(nuqv_tx_is_valid(0), 0);
  expect_no_errors();
}
