// Shared test fixture: a host window for edit objects, the error log, and the
// leak and state check every test ends with.
#ifndef TX_FIXTURE_H
#define TX_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jolte458.h"
#include "nuqs.h"

struct ExpectedError {
  int32_t code;
  const char* module;
};

// Blocks, locks and open state that the library may keep between calls.
struct TxLeakState {
  int gmem_live;
  int gmem_locked;
  bool draw_open;
  bool getline_open;
  int own_blocks;
};
TxLeakState tx_leak_state();

class TxTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A top-level window of the given client size under the first root, whose
  // handler passes every event to nuqv_tx_process_event.
  uint32_t make_window(int16_t height = 200, int16_t width = 300);
  // Fixed-advance synthetic font: every character `advance` pixels wide.
  uint32_t make_font(int16_t advance = 10, int16_t leading = 2, int16_t ascent = 10,
                     int16_t descent = 4);

  // The reports logged since the last clear, as (code, module) pairs.
  std::vector<ExpectedError> errors() const;
  // Asserts the log holds exactly these reports, in order, and clears it.
  void expect_errors(std::initializer_list<ExpectedError> want);
  void expect_no_errors() { expect_errors({}); }

  // Paragraph `par` of `tx` read back whole through line access.
  std::string par_text(uint32_t tx, uint16_t par);
  // Every paragraph of `tx`, in order, read back as par_text reads one.
  std::vector<std::string> par_texts(uint32_t tx);

  uint32_t win_ = 0;
  std::vector<uint32_t> txs_;  // objects the fixture destroys before the leak check
  std::vector<uint32_t> windows_;
  std::vector<uint32_t> fonts_;
};

#endif  // TX_FIXTURE_H
