// Shared test fixture: windows, fonts, error-log helpers and the end-of-test
// leak and state check.
#include "tx_fixture.h"

#include <cstring>

#include "vtx.h"

TxLeakState tx_leak_state() {
  TXModuleState* s = vtx_state();
  TxLeakState st{};
  st.gmem_live = nuqs_gmem_live();
  st.gmem_locked = nuqs_gmem_locked();
  st.draw_open = s->draw_win != 0 || s->saved_font != 0 || s->tools_owner != 0;
  st.getline_open = s->getline_ptr != nullptr;
  st.own_blocks = (s->slot_table != 0) + (s->wrap_scratch != 0);
  return st;
}

void TxTest::SetUp() {
  nuqs_fail_alloc(0);
  nuqs_error_clear();
  win_ = make_window();
}

void TxTest::TearDown() {
  nuqs_fail_alloc(0);
  for (uint32_t tx : txs_)
    if (nuqv_tx_is_valid(tx)) nuqv_tx_destroy(tx);
  txs_.clear();
  // Every other object the test made must be gone; destroy any left and fail.
  uint32_t left = nuqv_tx_get_next_tx(0, 0);
  EXPECT_EQ(left, 0u) << "an edit object was left alive";
  // An object a failed assertion left locked refuses to go: each is tried
  // once, so the teardown ends whatever state the test left.
  for (uint32_t prev = 0; left != 0; left = nuqv_tx_get_next_tx(prev, 0)) {
    nuqv_tx_destroy(left);
    if (nuqv_tx_is_valid(left)) prev = left;
  }
  TxLeakState st = tx_leak_state();
  EXPECT_EQ(st.gmem_locked, 0) << "a movable block is still locked";
  EXPECT_FALSE(st.draw_open) << "a drawing context is still open";
  EXPECT_FALSE(st.getline_open) << "a paragraph is still held open by line access";
  EXPECT_EQ(st.gmem_live, st.own_blocks) << "movable blocks leaked";
  for (uint32_t w : windows_) nuqk_vobj_destroy(w);
  for (uint32_t f : fonts_) nuqv_font_destroy(f);
  windows_.clear();
  fonts_.clear();
  nuqs_error_clear();
}

// A host window's handler in virtual-object mode: every event goes to the
// window's edit objects first.
static intptr_t host_handler(uint32_t win, void* event) {
  return nuqv_tx_process_event(win, event);
}

uint32_t TxTest::make_window(int16_t height, int16_t width) {
  NuqRect r{10, 10, static_cast<int16_t>(10 + height), static_cast<int16_t>(10 + width)};
  uint32_t w = nuqk_win_create(1, &r, "test", 0, 0, 0, -1, host_handler, 0);
  EXPECT_NE(w, 0u);
  windows_.push_back(w);
  return w;
}

uint32_t TxTest::make_font(int16_t advance, int16_t leading, int16_t ascent, int16_t descent) {
  uint32_t f = nuqs_font_create_fixed(advance, leading, ascent, descent);
  EXPECT_NE(f, 0u);
  fonts_.push_back(f);
  return f;
}

std::vector<ExpectedError> TxTest::errors() const {
  std::vector<ExpectedError> out;
  for (int i = 0; i < nuqs_error_count(); ++i) {
    NuqsError e{};
    nuqs_error_get(i, &e);
    out.push_back({e.code, e.module});
  }
  return out;
}

void TxTest::expect_errors(std::initializer_list<ExpectedError> want) {
  std::vector<ExpectedError> got = errors();
  std::string g, w;
  for (auto& e : got) g += std::to_string(e.code) + "/" + (e.module ? e.module : "?") + " ";
  for (auto& e : want) w += std::to_string(e.code) + "/" + e.module + " ";
  EXPECT_EQ(g, w) << "reports differ";
  nuqs_error_clear();
}

std::string TxTest::par_text(uint32_t tx, uint16_t par) {
  std::string out;
  uint16_t lines = nuqv_tx_get_num_par_lines(tx, par);
  nuqv_tx_get_line(tx, par, 0, 0, nullptr);
  for (uint16_t l = 0; l < lines; ++l) {
    int32_t len = 0;
    const char* s = nuqv_tx_get_line(tx, par, 1, l, &len);
    if (s) out.append(s, static_cast<size_t>(len));
  }
  nuqv_tx_get_line(tx, par, 2, 0, nullptr);
  return out;
}

std::vector<std::string> TxTest::par_texts(uint32_t tx) {
  std::vector<std::string> out;
  for (uint16_t p = 0; p < nuqv_tx_get_num_pars(tx); ++p) out.push_back(par_text(tx, p));
  return out;
}
