// Event records as the window system delivers them, for the tests and the
// fuzz driver.  Each builder gives a whole NuqEvent, zero beyond the fields it
// sets, so that whoever reads the record reads only defined bytes, whatever
// its type; the record's layout is the one jolba458.h states.
#ifndef TX_EVENTS_H
#define TX_EVENTS_H

#include <cstring>

#include "jolba458.h"

namespace events {

// A record of `type` with every other byte zero.
inline NuqEvent blank(int32_t type) {
  NuqEvent ev;
  std::memset(&ev, 0, sizeof ev);
  ev.type = type;
  return ev;
}

// Copies a typed record into a whole one.
template <typename Record>
inline NuqEvent whole(const Record& r) {
  static_assert(sizeof(Record) <= sizeof(NuqEvent), "every record fits a NuqEvent");
  NuqEvent ev = blank(0);
  std::memcpy(&ev, &r, sizeof r);
  return ev;
}

// Press, release, move or double press at window point (v, h).
inline NuqEvent pointer(int32_t type, int16_t v, int16_t h, uint16_t shift = 0) {
  NuqPointerEvent p{};
  p.type = type;
  p.v = v;
  p.h = h;
  p.shift = shift;
  return whole(p);
}

// A character, or the key `code` when virtual_key is set.
inline NuqEvent key(uint16_t code, uint16_t shift = 0, uint16_t virtual_key = 0) {
  NuqCharEvent c{};
  c.type = NUQ_EV_CHAR;
  c.code = code;
  c.shift = shift;
  c.virtual_key = virtual_key;
  return whole(c);
}

inline NuqEvent menu(int16_t tag) {
  NuqMenuEvent m{};
  m.type = NUQ_EV_MENU;
  m.tag = tag;
  return whole(m);
}

inline NuqEvent focus(uint16_t gained) {
  NuqFocusEvent f{};
  f.type = NUQ_EV_FOCUS;
  f.gained = gained;
  return whole(f);
}

// The point of a pointer record (a handler may have moved it, as the edit
// object does when a drag scrolls).
inline void point_of(const NuqEvent& ev, int16_t* v, int16_t* h) {
  NuqPointerEvent p;
  std::memcpy(&p, &ev, sizeof p);
  if (v != nullptr) *v = p.v;
  if (h != nullptr) *h = p.h;
}

}  // namespace events

#endif  // TX_EVENTS_H
