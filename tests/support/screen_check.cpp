// Screen checker: compares what an edit object's window shows with a full
// repaint of the object.  The reference is painted in place, in the same
// window with the object's own drawing routine, so that font, colours, clip,
// origins and highlight are exactly those of the object; the window's pixels,
// drawing log, tools and clip are then put back, so the check leaves no trace
// beyond the paint of what was pending.
#include "screen_check.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <vector>

#include "nuqs.h"
#include "vtx.h"
#include "vtxc.h"
#include "vtxm.h"
#include "vtxn.h"
#include "vtxv.h"

namespace {

struct Facts {
  uint32_t win = 0;
  NuqRect rect{};
  bool suspended = false;
};

bool read_facts(int32_t id, Facts* f) {
  TXRecord* rec = vtxc_lock_record(id);
  if (rec == nullptr) return false;
  f->win = rec->win;
  f->rect = rec->rect;
  f->suspended = (rec->state & TXS_SUSPENDED) != 0;
  vtxc_unlock_record(id);
  return true;
}

// Live ids and their windows and frames, read from the handle table.
struct Entry {
  int32_t id;
  uint32_t win;
  NuqRect rect;
  uint32_t rec_block;  // tells this object from a later one with the same id
};

std::vector<Entry> live_entries() {
  std::vector<Entry> out;
  TXModuleState* s = vtx_state();
  if (s == nullptr || s->slot_table == 0) return out;
  auto* t = static_cast<TXSlot*>(nuqv_gmem_lock(s->slot_table));
  if (t == nullptr) return out;
  for (int32_t i = 1; i <= s->slot_count; ++i)
    if (t[i].rec_block != 0) out.push_back(Entry{i, t[i].win, t[i].rect, t[i].rec_block});
  nuqv_gmem_unlock(s->slot_table);
  return out;
}

std::string hex(uint32_t c) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%06x", c);
  return b;
}

uint64_t mix(uint64_t h, const void* data, size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001B3ull;
  return h;
}

// A digest of everything a full repaint of the object depends on: its record,
// its composition, its paragraphs' texts and line starts, and the frames of the objects that
// share its window.  Equal digests and equal pixels mean the last verdict
// still holds.
uint64_t state_digest(int32_t id, const std::vector<NuqRect>& others) {
  uint64_t h = 0xCBF29CE484222325ull;
  TXRecord* rec = vtxc_lock_record(id);
  if (rec == nullptr) return 0;
  TXRecord copy = *rec;
  copy.pars = nullptr;
  h = mix(h, &copy, sizeof copy);
  const uint32_t composition = vtxv_preedit_serial(rec);  // drawn over the caret's line
  h = mix(h, &composition, sizeof composition);
  for (uint16_t i = 0; rec->pars != nullptr && i < rec->num_pars; ++i) {
    h = mix(h, &rec->pars[i], sizeof rec->pars[i]);
    TXParagraph* p = vtxm_open_par(rec->pars[i].block);
    if (p == nullptr) continue;
    h = mix(h, tx_par_text(p), p->len);
    uint32_t n = rec->pars[i].line_count < p->line_cap ? rec->pars[i].line_count : p->line_cap;
    if (p->starts != nullptr) h = mix(h, p->starts, n * sizeof(uint32_t));
    vtxm_close_par(rec->pars[i].block, p);
  }
  vtxc_unlock_record(id);
  for (const NuqRect& r : others) h = mix(h, &r, sizeof r);
  return h;
}

struct Verdict {
  uint64_t state;
  std::vector<uint32_t> pixels;  // the frame's pixels when the screen was last found true
};
std::map<int32_t, Verdict>& verdicts() {
  static std::map<int32_t, Verdict> v;
  return v;
}

// Objects (id and record block) that have shared pixels with another object
// of their window.  The pixels one carried along in the other's moves stay
// after the two part, until the host repaints: such an object is not checked
// again for as long as it lives.
std::map<int32_t, uint32_t>& shared() {
  static std::map<int32_t, uint32_t> s;
  return s;
}

std::string check_id(int32_t id) {
  Facts f;
  if (!read_facts(id, &f)) return "object " + std::to_string(id) + " cannot be locked";
  if (f.suspended || f.win == 0) return "";
  nuqk_dwin_update(f.win);  // what the window system paints before the user looks
  if (nuqk_vobj_get_record(f.win) == nullptr || nuqs_win_dying(f.win)) return "";
  if (!read_facts(id, &f) || f.suspended) return "";  // the paint may have changed it
  int32_t surf_w = 0, surf_h = 0;
  const uint32_t* base = nuqs_surface(f.win, &surf_w, &surf_h);

  // Objects of one window that overlap share pixels: whichever drew last
  // owns them, and one object's pixel moves carry the other's pixels along.
  // What such an object should show is not its own to say, so it is not
  // checked.
  std::vector<NuqRect> others;
  const std::vector<Entry> live = live_entries();
  uint32_t own_block = 0;
  for (const Entry& e : live)
    if (e.id == id) own_block = e.rec_block;
  auto was_shared = shared().find(id);
  if (was_shared != shared().end() && was_shared->second == own_block) return "";
  for (const Entry& e : live) {
    if (e.id == id || e.win != f.win) continue;
    const NuqRect& o = e.rect;
    if (o.top - 1 < f.rect.bottom + 1 && f.rect.top - 1 < o.bottom + 1 &&
        o.left - 1 < f.rect.right + 1 && f.rect.left - 1 < o.right + 1 && o.top < o.bottom &&
        o.left < o.right) {
      shared()[id] = own_block;
      return "";
    }
    others.push_back(e.rect);
  }

  const int32_t top = f.rect.top - 1 < 0 ? 0 : f.rect.top - 1;
  const int32_t left = f.rect.left - 1 < 0 ? 0 : f.rect.left - 1;
  const int32_t bottom = f.rect.bottom + 1 > surf_h ? surf_h : f.rect.bottom + 1;
  const int32_t right = f.rect.right + 1 > surf_w ? surf_w : f.rect.right + 1;
  if (base == nullptr || top >= bottom || left >= right) return "";
  const size_t width = static_cast<size_t>(right - left);
  const size_t stride = static_cast<size_t>(surf_w);

  // An object whose state and every pixel are those of its last true
  // screen is true still: the pixels are compared in place, row by row.
  const size_t n = width * static_cast<size_t>(bottom - top);
  const uint64_t state = state_digest(id, others);
  auto it = verdicts().find(id);
  if (it != verdicts().end() && it->second.state == state && it->second.pixels.size() == n) {
    const uint32_t* last = it->second.pixels.data();
    bool same = true;
    for (int32_t v = top; v < bottom && same; ++v)
      same = std::memcmp(last + static_cast<size_t>(v - top) * width, base + v * stride + left,
                         width * sizeof(uint32_t)) == 0;
    if (same) return "";
  }

  // The frame's pixels as they are shown, in a buffer that becomes the
  // verdict's when the screen is found true (the verdict's old one is
  // taken back for the next check), so no pixels are copied twice.
  static std::vector<uint32_t> buffer;
  buffer.resize(n);
  uint32_t* shown = buffer.data();
  for (int32_t v = top; v < bottom; ++v)
    std::memcpy(shown + static_cast<size_t>(v - top) * width, base + v * stride + left,
                width * sizeof(uint32_t));

  // The repaint is undone afterwards: pixels of the frame, drawing log,
  // tools, clip and pending update region.
  const NuqRect area{static_cast<int16_t>(top), static_cast<int16_t>(left),
                     static_cast<int16_t>(bottom), static_cast<int16_t>(right)};
  if (nuqs_win_save(f.win, &area) == 0) return "";
  TXRecord* rec = vtxc_lock_record(id);
  if (rec == nullptr) {
    nuqs_win_restore(f.win);
    return "object " + std::to_string(id) + " cannot be locked";
  }
  vtxv_draw_all(rec, 0);
  vtxv_end_drawing();
  vtxc_unlock_record(id);

  long count = 0;
  int32_t fv = 0, fh = 0;
  uint32_t have = 0, want = 0;
  for (int32_t v = top; v < bottom; ++v) {
    const uint32_t* a = shown + static_cast<size_t>(v - top) * width;
    const uint32_t* b = base + v * stride + left;
    if (std::memcmp(a, b, width * sizeof(uint32_t)) != 0) {
      for (size_t i = 0; i < width; ++i) {
        if (a[i] == b[i]) continue;
        if (count++ == 0) {
          fv = v;
          fh = left + static_cast<int32_t>(i);
          have = a[i];
          want = b[i];
        }
      }
    }
  }
  nuqs_win_restore(f.win);
  if (count == 0) {
    Verdict& vd = verdicts()[id];
    vd.state = state;
    vd.pixels.swap(buffer);
    return "";
  }
  verdicts().erase(id);
  return "screen of object " + std::to_string(id) + " differs from a full repaint at (v " +
         std::to_string(fv) + ", h " + std::to_string(fh) + "): shows " + hex(have) + ", repaint " +
         hex(want) + "; " + std::to_string(count) + " pixels differ";
}

}  // namespace

std::string tx_screen_check(uint32_t tx) {
  TXModuleState* s = vtx_state();
  int32_t id = s->virtual_mode != 0 ? static_cast<int32_t>(tx) : vtxn_tx_of(tx);
  if (id <= 0 || !vtxc_is_valid(id)) return "no edit object for handle " + std::to_string(tx);
  return check_id(id);
}

std::string tx_screen_check_all() {
  const std::vector<Entry> live = live_entries();
  // Verdicts of objects that are gone are dropped, so that they neither pile
  // up nor stand for a later object with the same id.
  for (auto it = verdicts().begin(); it != verdicts().end();) {
    bool alive = false;
    for (const Entry& e : live) alive = alive || e.id == it->first;
    it = alive ? std::next(it) : verdicts().erase(it);
  }
  for (auto it = shared().begin(); it != shared().end();) {
    bool alive = false;
    for (const Entry& e : live) alive = alive || (e.id == it->first && e.rec_block == it->second);
    it = alive ? std::next(it) : shared().erase(it);
  }
  for (const Entry& e : live) {
    std::string r = check_id(e.id);
    if (!r.empty()) return r;
  }
  return "";
}

int tx_window_repaint_diff(uint32_t win) {
  nuqk_dwin_update(win);
  int32_t w = 0, h = 0;
  const uint32_t* s = nuqs_surface(win, &w, &h);
  if (s == nullptr) return -1;
  std::vector<uint32_t> before(s, s + w * h);
  NuqRect all{0, 0, static_cast<int16_t>(h), static_cast<int16_t>(w)};
  nuqk_dwin_invalidate_rect(win, &all);
  nuqk_dwin_update(win);
  s = nuqs_surface(win, &w, &h);
  int differ = 0;
  for (int32_t i = 0; s != nullptr && i < w * h; ++i)
    differ += before[static_cast<size_t>(i)] != s[i];
  return differ;
}
