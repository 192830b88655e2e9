// Screen checker: compares what an edit object's window shows with a full
// repaint of the object.  The reference is painted in place, in the same
// window with the object's own drawing routine, so that font, colours, clip,
// origins and highlight are exactly those of the object; the window's pixels,
// drawing log, tools and clip are then put back, so the check leaves no trace
// beyond the paint of what was pending.
#include "screen_check.h"

#include <cstdio>
#include <vector>

#include "nuqs.h"
#include "sim_internal.h"
#include "vtx.h"
#include "vtxc.h"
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
};

std::vector<Entry> live_entries() {
  std::vector<Entry> out;
  TXModuleState* s = vtx_state();
  if (s == nullptr || s->slot_table == 0) return out;
  auto* t = static_cast<TXSlot*>(nuqv_gmem_lock(s->slot_table));
  if (t == nullptr) return out;
  for (int32_t i = 1; i <= s->slot_count; ++i)
    if (t[i].rec_block != 0) out.push_back(Entry{i, t[i].win, t[i].rect});
  nuqv_gmem_unlock(s->slot_table);
  return out;
}

bool inside(const NuqRect& r, int32_t v, int32_t h) {
  return v >= r.top - 1 && v < r.bottom + 1 && h >= r.left - 1 && h < r.right + 1;
}

std::string hex(uint32_t c) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%06x", c);
  return b;
}

std::string check_id(int32_t id) {
  Facts f;
  if (!read_facts(id, &f)) return "object " + std::to_string(id) + " cannot be locked";
  if (f.suspended || f.win == 0) return "";
  nuqk_dwin_update(f.win);  // what the window system paints before the user looks
  SimWin* w = sim_win(f.win);
  if (w == nullptr || w->dying) return "";
  if (!read_facts(id, &f) || f.suspended) return "";  // the paint may have changed it
  sim_ensure_surface(w);

  // Other objects of the same window may overlap this one; whichever drew
  // last owns those pixels, so they are left out of the comparison.
  std::vector<NuqRect> others;
  for (const Entry& e : live_entries())
    if (e.id != id && e.win == f.win) others.push_back(e.rect);

  const std::vector<uint32_t> before = w->pixels;
  const size_t log_size = w->log.size();
  const NuqDrawTools tools = w->tools;
  const bool has_clip = w->has_clip;
  const NuqRect clip = w->clip;
  const std::vector<NuqRect> update = w->update;

  TXRecord* rec = vtxc_lock_record(id);
  if (rec == nullptr) return "object " + std::to_string(id) + " cannot be locked";
  vtxv_draw_all(rec, 0);
  vtxv_end_drawing();
  vtxc_unlock_record(id);

  const int32_t top = f.rect.top - 1 < 0 ? 0 : f.rect.top - 1;
  const int32_t left = f.rect.left - 1 < 0 ? 0 : f.rect.left - 1;
  const int32_t bottom = f.rect.bottom + 1 > w->surf_h ? w->surf_h : f.rect.bottom + 1;
  const int32_t right = f.rect.right + 1 > w->surf_w ? w->surf_w : f.rect.right + 1;
  long count = 0;
  int32_t fv = 0, fh = 0;
  uint32_t have = 0, want = 0;
  for (int32_t v = top; v < bottom; ++v) {
    const size_t row = static_cast<size_t>(v) * static_cast<size_t>(w->surf_w);
    for (int32_t h = left; h < right; ++h) {
      const uint32_t a = before[row + static_cast<size_t>(h)];
      const uint32_t b = w->pixels[row + static_cast<size_t>(h)];
      if (a == b) continue;
      bool shared = false;
      for (const NuqRect& o : others) shared = shared || inside(o, v, h);
      if (shared) continue;
      if (count++ == 0) {
        fv = v;
        fh = h;
        have = a;
        want = b;
      }
    }
  }

  w->pixels = before;
  w->log.resize(log_size);
  w->tools = tools;
  w->has_clip = has_clip;
  w->clip = clip;
  w->update = update;
  if (count == 0) return "";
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
  for (const Entry& e : live_entries()) {
    std::string r = check_id(e.id);
    if (!r.empty()) return r;
  }
  return "";
}
