// Native-window test fixture: the process runs in native-window mode (the
// mode is fixed at the library's first call, so it is set before any test
// runs), parents record what they are sent, and every test ends with no edit
// window left.
#include "native_fixture.h"

#include <cstring>

#include "tx_events.h"
#include "vtx.h"
#include "vtxo.h"

// Before the first call into the library, whatever the environment says.
static const bool native_mode_set = [] {
  nuqs_set_attr(718, 0);
  return true;
}();

std::vector<SeenNote> NativeTest::notes;
std::vector<std::pair<uint32_t, int16_t>> NativeTest::menus_seen;
std::function<void(const SeenNote&)> NativeTest::on_note;

static intptr_t parent_handler(uint32_t win, void* event) {
  int32_t type = *static_cast<int32_t*>(event);
  if (type == NUQ_EV_CONTROL) {
    SeenNote n{};
    n.parent = win;
    std::memcpy(&n.ev, event, sizeof n.ev);
    std::memcpy(n.raw, event, sizeof n.raw);
    NativeTest::notes.push_back(n);
    if (NativeTest::on_note) NativeTest::on_note(n);
  } else if (type == NUQ_EV_MENU) {
    NativeTest::menus_seen.push_back({win, static_cast<NuqMenuEvent*>(event)->tag});
  }
  return 0;
}

void NativeTest::SetUp() {
  ASSERT_TRUE(native_mode_set);
  TxTest::SetUp();
  ASSERT_EQ(vtx_state()->virtual_mode, 0) << "the process must run in native-window mode";
  notes.clear();
  menus_seen.clear();
  on_note = nullptr;
  nuqk_scr_set_focus_vobj(0);
}

void NativeTest::TearDown() {
  on_note = nullptr;
  nuqs_fail_alloc(0);
  nuqk_scr_set_focus_vobj(0);
  // Every edit window the test made must be gone.
  uint32_t left = vtxn_get_next_tx(0, 0);
  EXPECT_EQ(left, 0u) << "an edit window was left alive";
  for (; left != 0; left = vtxn_get_next_tx(0, 0)) nuqk_vobj_destroy(left);
  // ... and with them their edit objects.
  int32_t id = vtxo_get_next_tx(0, 0);
  EXPECT_EQ(id, 0) << "an edit object outlived its window";
  for (; id != 0; id = vtxo_get_next_tx(0, 0)) vtxo_destroy(id);
  TxTest::TearDown();
}

uint32_t NativeTest::make_parent(uint32_t under, NuqRect r) {
  uint32_t w = nuqk_win_create(1, &r, "parent", 0, under, 0, -1, parent_handler, 0);
  EXPECT_NE(w, 0u);
  if (under == 0) windows_.push_back(w);  // children go with their top-level window
  return w;
}

uint32_t NativeTest::create(uint32_t parent, uint16_t attrs, NuqRect r, uint32_t font) {
  uint32_t ew = nuqv_tx_create(parent, &r, attrs, font, 0, 0);
  EXPECT_NE(ew, 0u);
  return ew;
}

intptr_t NativeTest::send_char(uint32_t win, uint16_t code, uint16_t virtual_key) {
  NuqEvent ev = events::key(code, 0, virtual_key);
  return nuqk_win_dispatch_event(win, &ev);
}

intptr_t NativeTest::send_menu(uint32_t win, int16_t tag) {
  NuqEvent ev = events::menu(tag);
  return nuqk_win_dispatch_event(win, &ev);
}

intptr_t NativeTest::send_pointer(uint32_t win, int32_t type, int16_t v, int16_t h) {
  NuqEvent ev = events::pointer(type, v, h);
  return nuqk_win_dispatch_event(win, &ev);
}

void NativeTest::type_text(uint32_t win, const char* s) {
  for (; *s != 0; ++s) EXPECT_EQ(send_char(win, static_cast<unsigned char>(*s)), 1);
}

int NativeTest::count_cxo(uint32_t win, const char* name) {
  int n = 0;
  while (nuqv_win_get_cxo(win, name, n) != 0) ++n;
  return n;
}
