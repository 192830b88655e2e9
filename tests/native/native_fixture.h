// Fixture for native-window mode: parent windows that record the control
// notifications and menu commands they receive, edit-window creation, event
// helpers, and an end-of-test check that no edit window, node or class object
// of an edit window is left.
#ifndef NATIVE_FIXTURE_H
#define NATIVE_FIXTURE_H

#include <functional>
#include <vector>

#include "tx_fixture.h"
#include "vtxn.h"

// A control notification as a parent window received it.
struct SeenNote {
  uint32_t parent;
  NuqControlEvent ev;
  unsigned char raw[24];
};

class NativeTest : public TxTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A window whose handler records control notifications and menu commands;
  // under `under` (0: a top-level window under the first root).
  uint32_t make_parent(uint32_t under = 0, NuqRect r = {10, 10, 210, 310});
  // An edit window under `parent`; expects success.
  uint32_t create(uint32_t parent, uint16_t attrs = 0, NuqRect r = {10, 10, 110, 210},
                  uint32_t font = 0);

  // Dispatches events the way a window system delivers them.
  static intptr_t send_char(uint32_t win, uint16_t code, uint16_t virtual_key = 0);
  static intptr_t send_menu(uint32_t win, int16_t tag);
  static intptr_t send_pointer(uint32_t win, int32_t type, int16_t v, int16_t h);
  void type_text(uint32_t win, const char* s);

  // The number of class objects named `name` on `win`.
  static int count_cxo(uint32_t win, const char* name);
  // The change notifications ("the text changed") received since the test
  // began.
  static size_t change_notes() {
    size_t n = 0;
    for (const SeenNote& s : notes)
      if (s.ev.type == NUQ_EV_CONTROL && s.ev.code == 0) ++n;
    return n;
  }

 public:
  // Every control notification received since the test began.
  static std::vector<SeenNote> notes;
  // Menu commands that reached a parent's own handler: (window, tag).
  static std::vector<std::pair<uint32_t, int16_t>> menus_seen;
  // Run for each control notification, after it is recorded.
  static std::function<void(const SeenNote&)> on_note;
};

#endif  // NATIVE_FIXTURE_H
