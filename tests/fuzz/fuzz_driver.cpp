// Fuzz driver: turns an input into a sequence of operations on edit objects
// and checks the library after each one.
//
// Input format: a stream of operations, each an opcode byte followed by its
// arguments, read with the helpers of `In` (a missing byte reads as 0, so
// every input is valid).  The text model: for every live object a list of
// paragraph byte strings.  Text-changing operations whose effect is fully
// determined (the host calls, typed keys, Enter, Backspace, Delete, Cut,
// Paste, Clear) are applied to the model from the state read just before the
// call; every other operation must leave the text alone.  When an injected
// allocation failure fired, or a block-size limit was reported, the model
// takes the library's text as it is (the failure rows allow several
// outcomes) and the paragraphs whose line starts no longer follow greedy
// first fit are remembered as stale until they are laid out again.
//
// This file holds the run and the operations: one handler per opcode, found
// through the table kOps.  Input decoding, the model, the predictions, the
// host's side and the checks are in the files fuzz_run.h names.
#include "fuzz_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "fuzz_run.h"
#include "nuqs.h"
#include "tx_events.h"
#include "vtx.h"
#include "vtxc.h"
#include "vtxn.h"
#include "vtxo.h"

namespace fuzz {

// The operations in opcode order.
const Run::OpEntry Run::kOps[OP_COUNT] = {
    {"create", &Run::op_create},
    {"create_def", &Run::op_create_def},
    {"destroy", &Run::op_destroy},
    {"add_par", &Run::op_text},
    {"append", &Run::op_text},
    {"set_par", &Run::op_text},
    {"rem_par", &Run::op_rem_par},
    {"clear", &Run::op_clear},
    {"get_line", &Run::op_get_line},
    {"query", &Run::op_query},
    {"set_sel", &Run::op_set_sel},
    {"scroll", &Run::op_scroll},
    {"callback", &Run::op_callback},
    {"suspend", &Run::op_suspend},
    {"set_attr", &Run::op_set_attr},
    {"set_font", &Run::op_set_font},
    {"win_set_font", &Run::op_win_set_font},
    {"colors", &Run::op_colors},
    {"setting", &Run::op_setting},
    {"reset", &Run::op_reset},
    {"move", &Run::op_move},
    {"pointer", &Run::op_pointer},
    {"char", &Run::op_keys},
    {"type", &Run::op_keys},
    {"menu", &Run::op_menu},
    {"focus", &Run::op_focus},
    {"paint", &Run::op_paint},
    {"destroy_win", &Run::op_destroy_win},
    {"raw_event", &Run::op_raw_event},
    {"clipboard", &Run::op_clipboard},
    {"char_width", &Run::op_char_width},
    {"fail", nullptr},
    {"active", &Run::op_active},
    {"insert_text", &Run::op_insert_text},
    {"preedit", &Run::op_preedit},
};

int32_t Run::id_of(uint32_t handle) const {
  if (handle == 0) return 0;
  if (!native_)
    return vtxc_is_valid(static_cast<int32_t>(handle)) ? static_cast<int32_t>(handle) : 0;
  return id_of_handle(handle);
}

uint32_t Run::handle_of(int32_t id) const {
  return handle_of_id(id);
}

uint32_t Run::new_window() {
  NuqRect r{10, 10, 250, 410};
  uint32_t w = nuqk_win_create(1, &r, "fuzz", 0, 0, 0, -1,
                               native_ ? native_host_handler : virtual_host_handler, 0);
  if (w != 0) wins_.push_back(w);
  return w;
}

std::string Run::go() {
  g_native = native_;
  g_cb = CallbackLog{};
  g_act = ActPlan{};
  fonts0_ = nuqs_font_live();
  wins0_ = nuqs_win_live();
  cxos0_ = cxo_live_off_roots();
  nuqs_fail_alloc(0);
  nuqs_error_clear();
  nuqs_clipboard_clear();
  new_window();
  new_window();
  fonts_[0] = nuqs_font_create_fixed(7, 1, 11, 3);
  fonts_[1] = nuqs_font_create_fixed(10, 2, 10, 4);
  fonts_[2] = nuqs_font_create_fixed(1, 0, 1, 0);
  // One run in four (by the input's length, so that no input byte is taken
  // and the corpus decodes as before) has DejaVu Sans in place of the 1-pixel
  // font: its fallback faces and shaping then take part.
  if (in_.n % 4 == 3) {
    uint32_t face = nuqs_font_load(JOLTE_FONT_FILE, 13);
    if (face != 0) {
      nuqv_font_destroy(fonts_[2]);
      fonts_[2] = face;
    }
  }
  // Per-character widths come from the input (OP_CHAR_WIDTH): a width table
  // costs 64K entries per font copy, so a run pays for it only when it asks.
  nuqs_error_clear();
  while (!in_.done() && fail_.empty() && op_index_ < 400) {
    step();
    ++op_index_;
  }
  teardown();
  return fail_;
}

// Resets what one operation expects.  Windows the last operation destroyed
// (from a hook, say) leave the list, which keeps two windows.
void Run::begin_op() {
  allowed_ = 0;
  g_undo_clicked.clear();
  expect_.clear();
  resync_.clear();
  resync_all_ = false;
  gone_.clear();
  expect_create_ = false;
  create_text_.clear();
  relaid_.clear();
  check_clip_ = false;
  op_fault_.clear();
  g_cb.fault.clear();
  g_notes.clear();
  g_raw_focus = false;
  g_raw_note = false;
  g_act.fired = g_act.changed = false;
  g_act.waiting = g_act.edit_of = 0;
  g_act.busy = false;
  g_act.must_go.clear();
  key_op_ = false;
  focus_rule_ = FOCUS_MOVE;
  expect_focus_.clear();
  focus0_ = nuqk_scr_get_focus_vobj();
  focus0_edit_ = native_ && id_of(focus0_) != 0;
}

void Run::step() {
  undo_enable_new();
  for (size_t i = 0; i < wins_.size();) {
    if (nuqk_vobj_get_record(wins_[i]) == nullptr) {
      dead_wins_.push_back(wins_[i]);
      wins_.erase(wins_.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  for (int k = 0; k < 2 && wins_.size() < 2; ++k) new_window();
  rules_enable_new();
  nuqs_error_clear();
  begin_op();
  for (const auto& r : g_rules_on) resync_.insert(r.first);

  uint8_t opb = in_.u8();
  const uint8_t count = text_input_ ? static_cast<uint8_t>(OP_COUNT) : OP_BASE_COUNT;
  Op op = static_cast<Op>(opb % count);
  if (op == OP_FAIL) {
    pending_fail_ = 1 + in_.u8() % 48;
    return;
  }
  armed_ = pending_fail_ > 0;
  if (armed_) nuqs_fail_alloc(pending_fail_);
  pending_fail_ = 0;

  const OpEntry& entry = kOps[op];
  if (entry.run != nullptr && !(this->*entry.run)(op)) return;
  after(entry.name);
}

// ---- Operations ------------------------------------------------------------------

bool Run::op_create(Op) {
  uint32_t win = pick_win();
  NuqRect r = gen_rect();
  uint16_t attrs = in_.u16();
  uint32_t font = pick_font();
  uint8_t ms = in_.u8();
  int32_t margin = ms < 100 ? 0 : ms < 140 ? -1 : ms < 240 ? ms : static_cast<int32_t>(in_.u32());
  uint8_t ls = in_.u8();
  uint16_t limit = ls < 180 ? 0 : ls < 250 ? ls % 16 : in_.u16();
  allowed_ |= R_INTERNAL;  // a bad window or font
  expect_create_ = true;
  if (std::getenv("FUZZ_TRACE") != nullptr) {
    std::fprintf(stderr,
                 "    create(win %u, rect %d %d %d %d, attrs %04x, font %u, margin %d, limit %u)\n",
                 win, r.top, r.left, r.bottom, r.right, attrs, font, margin, limit);
  }
  uint32_t h = nuqv_tx_create(win, &r, attrs, font, margin, limit);
  if (h != 0 && win == 0) op_fault_ = "create with window 0 gave a handle";
  return true;
}

bool Run::op_create_def(Op) {
  NuqCtlDef def{};
  def.rect = gen_rect();
  bool null_text = false;
  std::string text = gen_text(&null_text);
  def.text = null_text ? nullptr : text.c_str();
  def.units = in_.u8() % 2;
  def.attrs = in_.u16();
  def.font = pick_font();
  def.margin = static_cast<int16_t>(in_.u8() < 128 ? 0 : in_.u16());
  def.limit = static_cast<int16_t>(in_.u8() < 200 ? 0 : in_.u8() % 20);
  def.cid = static_cast<int16_t>(in_.u16());
  uint32_t win = pick_win();
  // The text goes in as a paragraph, whose line-start table may reach
  // its size limit.
  allowed_ |= R_INTERNAL | R_RANGE | R_TOO_LARGE;
  expect_create_ = true;
  if (!null_text && !text.empty() && text.size() <= NUQV_TX_MAX_PAR_BYTES)
    create_text_.push_back(MPar{text});
  nuqv_tx_create_def(&def, win, static_cast<int32_t>(in_.u32()));
  return true;
}

bool Run::op_destroy(Op) {
  uint32_t h = pick_handle();
  int32_t id = id_of(h);
  allowed_ |= R_INTERNAL | R_BAD_DESTROY;
  if (id != 0) gone_.insert(id);
  if (id != 0 && native_) {  // edit windows inside the destroyed one go with it
    for (int32_t other : fuzz_live_ids()) {
      if (window_inside(handle_of(other), h)) gone_.insert(other);
    }
  }
  uint16_t r = nuqv_tx_destroy(h);
  // A host act from inside the destroy (a paint the clearing asks for)
  // may have taken the object already.
  if (id != 0 && r != 1 && !armed_ && !g_act.fired) op_fault_ = "destroy of a live object gave 0";
  if (id != 0) dead_handles_.push_back(h);
  return true;
}

bool Run::op_text(Op op) {
  uint32_t h = pick_handle();
  uint16_t par = gen_index();
  bool null_text = false;
  std::string text = gen_text(&null_text);
  int32_t id = id_of(h);
  allowed_ |= R_INTERNAL | R_RANGE | R_TOO_LARGE;
  if (id != 0) {
    Expect e;
    e.known = !null_text;
    e.text = model_[id];
    FuzzObject o = fuzz_read_object(id);
    MText& m = e.text;
    if (op == OP_ADD_PAR) {
      if (text.size() <= NUQV_TX_MAX_PAR_BYTES && !((o.rec.attrs & TXA_SINGLE_PAR) && !m.empty())) {
        m.insert(m.begin() + std::min<size_t>(par, m.size()), MPar{text});
      }
    } else if (op == OP_APPEND) {
      if (!m.empty())
        model_insert(m, std::min<size_t>(par, m.size() - 1),
                     m[std::min<size_t>(par, m.size() - 1)].text.size(), text, o.rec.limit);
    } else if (par < m.size()) {
      m[par].text.clear();
      model_insert(m, par, 0, text, o.rec.limit);
      m[par].stale = false;
      e.point = true;
      e.at = Place{par, m[par].text.size()};
    }
    if (null_text)
      resync_.insert(id);
    else
      expect_[id] = e;
  }
  const char* t = null_text ? nullptr : text.c_str();
  g_act.edit_of = id;
  if (op == OP_ADD_PAR)
    nuqv_tx_add_par(h, par, t);
  else if (op == OP_APPEND)
    nuqv_tx_append(h, par, t);
  else
    nuqv_tx_set_par(h, par, t);
  return true;
}

bool Run::op_rem_par(Op) {
  uint32_t h = pick_handle();
  uint16_t par = gen_index();
  int32_t id = id_of(h);
  allowed_ |= R_INTERNAL | R_RANGE;
  if (id != 0) {
    Expect e;
    e.known = true;
    e.text = model_[id];
    if (par < e.text.size()) e.text.erase(e.text.begin() + par);
    expect_[id] = e;
  }
  g_act.edit_of = id;
  nuqv_tx_rem_par(h, par);
  return true;
}

bool Run::op_clear(Op) {
  uint32_t h = pick_handle();
  int32_t id = id_of(h);
  allowed_ |= R_INTERNAL;
  if (id != 0) {
    Expect e;
    e.known = true;
    e.point = true;
    expect_[id] = e;
  }
  g_act.edit_of = id;
  nuqv_tx_clear(h);
  return true;
}

bool Run::op_get_line(Op) {
  uint32_t h = pick_handle();
  uint16_t par = gen_index();
  uint8_t ob = in_.u8();
  int32_t gop = ob < 240 ? ob % 3 : static_cast<int32_t>(in_.u32());
  uint16_t line = gen_index();
  bool with_len = in_.u8() & 1;
  allowed_ |= R_INTERNAL | R_RANGE;
  int32_t len = -7;
  const char* s = nuqv_tx_get_line(h, par, gop, line, with_len ? &len : nullptr);
  if (s != nullptr) {
    if (gop != 1) {
      op_fault_ = "get_line op other than 1 gave a pointer";
    } else if (with_len) {
      if (len < 0 || len > 65535)
        op_fault_ = "get_line length out of range";
      else {
        std::string copy(s, static_cast<size_t>(len));  // must be readable
        (void)copy;
      }
    }
  } else if (with_len && gop == 1 && len != 0 && len != -7) {
    op_fault_ = "get_line gave no line but a non-zero length";
  }
  return true;
}

bool Run::op_query(Op) {
  uint32_t h = pick_handle();
  int32_t id = id_of(h);
  uint8_t which = in_.u8() % 20;
  uint16_t par = gen_index(), line = gen_index();
  allowed_ |= R_INTERNAL | R_RANGE | R_NOWIN;
  FuzzObject o;
  if (id != 0) o = fuzz_read_object(id);
  switch (which) {
    case 0: {
      uint16_t n = nuqv_tx_get_num_chars(h, par, line);
      uint16_t want = 0;
      if (id != 0 && par < o.pars.size()) {
        const FuzzPar& p = o.pars[par];
        size_t l = std::min<size_t>(line, p.starts.size() - 1);
        size_t e = l + 1 < p.starts.size() ? p.starts[l + 1] : p.text.size();
        want = static_cast<uint16_t>(chars_of(p.text.substr(p.starts[l], e - p.starts[l])));
      }
      if (n != want)
        op_fault_ = "get_num_chars " + std::to_string(n) + " want " + std::to_string(want);
      break;
    }
    case 1: {
      uint16_t n = nuqv_tx_get_num_lines(h);
      if (n != (id != 0 ? o.rec.num_lines : 0)) op_fault_ = "get_num_lines differs from num_lines";
      break;
    }
    case 2: {
      uint16_t n = nuqv_tx_get_num_par_lines(h, par);
      uint16_t want =
          id != 0 && par < o.pars.size() ? static_cast<uint16_t>(o.pars[par].starts.size()) : 0;
      if (n != want) op_fault_ = "get_num_par_lines differs from the line count";
      break;
    }
    case 3: {
      uint16_t n = nuqv_tx_get_num_pars(h);
      if (n != (id != 0 ? o.rec.num_pars : 0)) op_fault_ = "get_num_pars differs from num_pars";
      break;
    }
    case 4: {
      uint16_t v[6] = {9, 9, 9, 9, 9, 9};
      nuqv_tx_get_sel(h, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
      if (id != 0) {
        TXPosition a = o.rec.sel_start, b = o.rec.sel_end;
        auto key = [](const TXPosition& p) {
          return (static_cast<uint64_t>(p.par) << 32) | (static_cast<uint64_t>(p.line) << 16) |
                 p.col;
        };
        if (key(b) < key(a)) std::swap(a, b);
        if (v[0] != a.par || v[1] != a.line || v[2] != a.col || v[3] != b.par || v[4] != b.line ||
            v[5] != b.col) {
          op_fault_ = "get_sel does not give the selection in text order";
        }
      }
      break;
    }
    case 5: {
      uint16_t p = 0, l = 0, t = 0, x = 0;
      nuqv_tx_get_origin(h, (in_.u8() & 1) ? &p : nullptr, &l, &t, &x);
      break;
    }
    case 6: {
      int32_t v = nuqv_tx_get_limit(h);
      if (v != (id != 0 ? o.rec.limit : -1)) op_fault_ = "get_limit wrong";
      break;
    }
    case 7: {
      int32_t v = nuqv_tx_get_margin(h);
      if (id == 0 && v != -1) op_fault_ = "get_margin of an invalid handle is not -1";
      break;
    }
    case 8: {
      nuqv_tx_get_tabstop(h);
      uint32_t a = nuqv_tx_get_attr(h);
      if (id != 0 && a != o.rec.attrs) op_fault_ = "get_attr differs from the attributes";
      break;
    }
    case 9:
      nuqv_tx_get_data(h);
      break;
    case 10:
      nuqv_tx_get_cid(h);
      break;
    case 11: {
      NuqRect r{};
      NuqRect* rp = nuqv_tx_get_rect(h, (in_.u8() & 7) ? &r : nullptr);
      if (rp != nullptr && rp != &r) op_fault_ = "get_rect gave another pointer";
      break;
    }
    case 12: {
      NuqRect r{};
      NuqRect* rp = nuqv_tx_get_view(h, (in_.u8() & 7) ? &r : nullptr);
      if (rp != nullptr && rp != &r) op_fault_ = "get_view gave another pointer";
      break;
    }
    case 13:
      nuqv_tx_get_win(h);
      break;
    case 14: {
      uint32_t f = nuqv_tx_get_font(h);
      if (f != 0) nuqv_font_destroy(f);
      break;
    }
    case 15: {
      uint16_t v = nuqv_tx_is_valid(h);
      if (v != (id != 0 ? 1 : 0) && !(native_ && v == 1 && h != 0)) op_fault_ = "is_valid wrong";
      break;
    }
    case 16:
      nuqv_tx_get_next_tx(h, in_.u8() & 1 ? pick_win() : 0);
      break;
    case 17: {
      uint32_t w = pick_win();
      int32_t cid = static_cast<int16_t>(in_.u16());
      nuqv_tx_get_tx(w, cid);
    } break;
    case 18:
      nuqv_tx_get_active();
      break;
    default:
      if (nuqv_tx_is_scroll_update() != 0) op_fault_ = "is_scroll_update set between calls";
      break;
  }
  return true;
}

bool Run::op_set_sel(Op) {
  uint32_t h = pick_handle();
  uint16_t v[6];
  for (uint16_t& x : v) x = gen_index();
  allowed_ |= R_INTERNAL;
  g_act.edit_of = id_of(h);
  nuqv_tx_set_sel(h, v[0], v[1], v[2], v[3], v[4], v[5]);
  return true;
}

bool Run::op_scroll(Op) {
  uint32_t h = pick_handle();
  uint8_t b = in_.u8();
  int32_t d = b < 200 ? static_cast<int8_t>(in_.u8()) : static_cast<int32_t>(in_.u32());
  allowed_ |= R_INTERNAL;
  if (b & 1)
    nuqv_tx_scroll_hor(h, d);
  else
    nuqv_tx_scroll_vert(h, d);
  return true;
}

bool Run::op_callback(Op) {
  uint32_t h = pick_handle();
  allowed_ |= R_INTERNAL;
  uint8_t b = in_.u8();
  nuqv_tx_set_scroll_callback(h, (b & 3) ? scroll_callback : nullptr);
  // From now on the host knows the top from the callback alone.
  if (int32_t id = id_of(h); id != 0) {
    if (b & 3)
      g_told_top[id] = ToldTop{slot_of(id).rec_block, top_index_of(fuzz_read_object(id))};
    else
      g_told_top.erase(id);
  }
  // The other bits arm a host act for the next hook of its kind.
  uint8_t plan = b >> 2;
  if (plan < 45) {
    g_act.hook = static_cast<ActHook>(ACT_SCROLL + plan % 3);
    g_act.what = static_cast<ActWhat>((plan / 3) % 5);
  } else {
    g_act.hook = ACT_NONE;
  }
  return true;
}

bool Run::op_suspend(Op) {
  uint32_t h = pick_handle();
  allowed_ |= R_INTERNAL;
  if (in_.u8() & 1)
    nuqv_tx_suspend(h);
  else
    nuqv_tx_resume(h);
  return true;
}

bool Run::op_set_attr(Op) {
  uint32_t h = pick_handle();
  uint16_t a = in_.u16();
  allowed_ |= R_INTERNAL;
  // Only a change of read-only, word wrap, frame or single paragraph
  // lays the text out again; a line-start table may then reach its
  // size limit.
  if (int32_t id = id_of(h)) {
    if ((fuzz_read_object(id, false).rec.attrs ^ a) & 0x0093) {
      fresh_all(id);
      allowed_ |= R_TOO_LARGE;
    }
  }
  nuqv_tx_set_attr(h, a);
  return true;
}

bool Run::op_set_font(Op) {
  uint32_t h = pick_handle();
  uint32_t f = pick_font();
  allowed_ |= R_INTERNAL | R_TOO_LARGE;  // re-layout
  if (int32_t id = id_of(h)) fresh_all(id);
  nuqv_tx_set_font(h, f);
  return true;
}

bool Run::op_win_set_font(Op) {
  uint32_t w = pick_win();
  uint32_t f = pick_font();
  allowed_ |= R_INTERNAL | R_TOO_LARGE;  // re-layout
  nuqv_tx_win_set_font(w, f);
  return true;
}

bool Run::op_colors(Op) {
  uint8_t b = in_.u8() % 3;
  allowed_ |= R_INTERNAL;
  if (b == 0) {
    uint32_t h = pick_handle();
    uint32_t text = in_.u32(), frame = in_.u32(), back = in_.u32();
    nuqv_tx_set_colors(h, text, frame, back);
  } else if (b == 1) {
    NuqColorPair set[3] = {{static_cast<int32_t>(in_.u8() % 0x40), in_.u32()},
                           {static_cast<int32_t>(in_.u8() % 0x40), in_.u32()},
                           {0, 0}};
    uint32_t w = pick_win();
    bool with_set = in_.u8() & 1;
    nuqv_tx_reset_colors(w, with_set ? set : nullptr, 0);
  } else {
    NuqColorPair* c = nuqv_tx_get_native_colors();
    if (c != nullptr) {
      if (c[0].component != TXC_TEXT || c[3].component != 0)
        op_fault_ = "native colour set malformed";
      nuqv_mem_free(c);
    }
  }
  return true;
}

bool Run::op_setting(Op) {
  uint32_t h = pick_handle();
  int32_t id = id_of(h);
  uint8_t which = in_.u8() % 4;
  uint8_t vb = in_.u8();
  allowed_ |= R_INTERNAL;
  if (which == 0) {
    nuqv_tx_set_limit(h, vb < 128 ? 0 : vb % 24);
  } else if (which == 1) {
    if (id) fresh_all(id);
    allowed_ |= R_TOO_LARGE;  // re-layout
    nuqv_tx_set_margin(h, vb < 100   ? 0
                          : vb < 120 ? -5
                          : vb < 250 ? vb
                                     : static_cast<int32_t>(in_.u32()));
  } else if (which == 2) {
    if (id) fresh_all(id);
    allowed_ |= R_TOO_LARGE;  // re-layout
    nuqv_tx_set_tabstop(h, vb < 200 ? vb % 10 : in_.u16());
  } else {
    nuqv_tx_set_data(h, static_cast<int32_t>(in_.u32()));
  }
  return true;
}

bool Run::op_reset(Op) {
  uint32_t h = pick_handle();
  allowed_ |= R_INTERNAL | R_TOO_LARGE;  // re-layout
  if (int32_t id = id_of(h)) fresh_all(id);
  nuqv_tx_reset(h);
  return true;
}

bool Run::op_move(Op) {
  uint32_t h = pick_handle();
  NuqRect r = gen_rect();
  allowed_ |= R_INTERNAL | R_TOO_LARGE;  // a new width may lay the text out again
  // A move re-breaks nothing: lines keep the width they were broken at
  // until the next layout, so the model cannot follow them exactly.
  if (int32_t id = id_of(h)) stale_all(id);
  NuqRect was{};
  const bool host_repaints = !native_ && id_of(h) != 0 && nuqv_tx_get_rect(h, &was) != nullptr;
  nuqv_tx_move(h, &r);
  if (host_repaints) {
    // A virtual object's move leaves the repaint of both places to its host.
    for (NuqRect a : {was, r}) {
      NuqRect area{static_cast<int16_t>(a.top - 1), static_cast<int16_t>(a.left - 1),
                   static_cast<int16_t>(a.bottom + 1), static_cast<int16_t>(a.right + 1)};
      nuqk_dwin_invalidate_rect(nuqv_tx_get_win(h), &area);
    }
  }
  return true;
}

bool Run::op_pointer(Op) {
  uint32_t w = pick_win();
  static const int32_t kTypes[] = {NUQ_EV_PRESS,  NUQ_EV_MOVE, NUQ_EV_MOVE,  NUQ_EV_RELEASE,
                                   NUQ_EV_DOUBLE, NUQ_EV_MOVE, NUQ_EV_PRESS, NUQ_EV_RELEASE};
  uint8_t b = in_.u8();
  uint8_t c = in_.u8();
  int16_t v = c < 220 ? static_cast<int16_t>(in_.u8() - 10) : static_cast<int16_t>(in_.u16());
  int16_t h;
  if (c < 220) {
    uint8_t x = in_.u8();
    uint8_t half = in_.u8() % 2;  // the left or the right part of the window
    h = static_cast<int16_t>(x + half * 150 - 10);
  } else {
    h = static_cast<int16_t>(in_.u16());
  }
  NuqEvent ev = events::pointer(kTypes[b % 8], v, h, static_cast<uint16_t>((b >> 3) & 1));
  nuqk_win_dispatch_event(w, &ev);
  // A press the library took names its object as the one being dragged.
  const int32_t pressed = vtx_state()->mouse_tx;
  if ((kTypes[b % 8] == NUQ_EV_PRESS || kTypes[b % 8] == NUQ_EV_DOUBLE) && pressed != 0)
    g_undo_clicked.insert(pressed);
  return true;
}

bool Run::op_keys(Op op) {
  uint32_t w = pick_win();
  std::vector<std::pair<uint16_t, uint16_t>> keys;  // (code, virtual)
  uint16_t shift = 0, vk = 0;
  if (op == OP_CHAR) {
    uint16_t ch = gen_char(&shift, &vk);
    keys.push_back({ch, vk});
  } else {
    uint8_t n = in_.u8() % 16;
    for (uint8_t k = 0; k < n && !in_.done(); ++k) keys.push_back({in_.u8(), 0});
  }
  for (size_t k = 0; k < keys.size() && fail_.empty(); ++k) {
    if (k > 0) {  // each typed key is an operation of its own
      after(kOps[op].name);
      if (!fail_.empty()) return false;  // the failed key ended the operation
      begin_op();
    }
    allowed_ |= R_RANGE | R_TOO_LARGE;
    key_op_ = true;
    // A window that does not exist receives nothing.
    int32_t target = vtx_state()->slot_table != 0 && nuqk_vobj_get_record(w) != nullptr
                         ? vtxc_find_active(w)
                         : 0;
    nuqs_error_clear();  // the lookup itself may report a bad window
    if (target != 0) {
      predict_key(target, keys[k].first, keys[k].second, shift);
      // Backspace and Delete report finding the highlight already hidden,
      // which it is after the window lost the focus.
      if (fuzz_read_object(target, false).rec.state & TXS_HL_HIDDEN) allowed_ |= R_HL_HIDDEN;
    } else if (native_) {
      resync_all_ = true;  // routing through parent hooks
      allowed_ |= R_HL_HIDDEN;
    }
    if (std::getenv("FUZZ_TRACE") != nullptr) {
      std::fprintf(stderr, "    key %u virtual %u shift %u to window %u (object %d)\n",
                   keys[k].first, keys[k].second, shift, w, target);
    }
    NuqEvent ev = events::key(keys[k].first, shift, keys[k].second);
    nuqk_win_dispatch_event(w, &ev);
  }
  return true;
}

bool Run::op_menu(Op) {
  uint32_t w = pick_win();
  uint8_t b = in_.u8();
  int16_t tag = b < 240 ? static_cast<int16_t>(32026 + b % 6) : static_cast<int16_t>(in_.u16());
  allowed_ |= R_RANGE | R_TOO_LARGE;
  key_op_ = true;
  int32_t target = vtx_state()->slot_table != 0 && nuqk_vobj_get_record(w) != nullptr
                       ? vtxc_command_target(w)
                       : 0;
  if (target != 0 && tag >= TXM_CUT && tag <= TXM_CLEAR) {
    predict_cut_copy_paste(target, tag);
    if (fuzz_read_object(target, false).rec.state & TXS_HL_HIDDEN) allowed_ |= R_HL_HIDDEN;
  } else if (native_) {
    resync_all_ = true;
    allowed_ |= R_HL_HIDDEN;
  }
  NuqEvent ev = events::menu(tag);
  nuqk_win_dispatch_event(w, &ev);
  return true;
}

bool Run::op_focus(Op) {
  uint32_t w = pick_win();
  uint8_t b = in_.u8();
  if (b & 1) {
    nuqk_scr_set_focus_vobj(w);
  } else {
    const uint16_t gained = (b >> 1) & 1;
    // Straight to the window: an edit window tells its parent, nothing
    // else is told.
    g_raw_focus = true;
    focus_rule_ = FOCUS_EXACT;
    if (native_ && id_of(w) != 0 &&
        std::find(wins_.begin(), wins_.end(), parent_of_win(w)) != wins_.end())
      expect_focus_.push_back({w, gained});
    NuqEvent ev = events::focus(gained);
    nuqk_win_dispatch_event(w, &ev);
  }
  return true;
}

bool Run::op_paint(Op) {
  uint32_t w = pick_win();
  NuqRect r = gen_rect();
  if (in_.u8() & 1) nuqk_dwin_invalidate_rect(w, &r);
  nuqk_dwin_update(w);
  return true;
}

bool Run::op_destroy_win(Op) {
  uint32_t w = pick_win();
  if (w == 0) return true;
  bool own = std::find(wins_.begin(), wins_.end(), w) != wins_.end();
  bool edit = native_ && !own && id_of(w) != 0;  // virtual handles are not windows
  if (!own && !edit) return true;
  for (int32_t id : fuzz_live_ids()) {
    FuzzObject o = fuzz_read_object(id);
    if (window_inside(o.rec.win, w) || o.rec.host_win == w) gone_.insert(id);
  }
  nuqk_vobj_destroy(w);
  if (own) {
    wins_.erase(std::find(wins_.begin(), wins_.end(), w));
    dead_wins_.push_back(w);
    if (wins_.size() < 2) new_window();
  }
  return true;
}

bool Run::op_raw_event(Op) {
  uint32_t w = pick_win();
  NuqEvent ev = events::blank(in_.u8() % 24);
  for (uint8_t& x : ev.body) x = in_.u8();
  bool direct = in_.u8() & 1;
  if (ev.type == NUQ_EV_CHAR || ev.type == NUQ_EV_MENU) {
    resync_all_ = true;
    key_op_ = true;
    allowed_ |= R_RANGE | R_TOO_LARGE | R_HL_HIDDEN;
  }
  if (ev.type == NUQ_EV_CONTROL) g_raw_note = true;
  if (ev.type == NUQ_EV_FOCUS) {
    g_raw_focus = true;
    focus_rule_ = FOCUS_SKIP;  // the flag is whatever the body holds
  }
  if (ev.type == NUQ_EV_DESTROY) {
    for (int32_t id : fuzz_live_ids()) {
      FuzzObject o = fuzz_read_object(id);
      if (o.rec.win == w) gone_.insert(id);
    }
    if (native_ || !direct) {
      resync_all_ = true;  // class objects or hooks may act on it
      gone_.clear();
    }
  }
  if (ev.type == 20) return true;  // class-object events belong to the base library
  allowed_ |= R_INTERNAL;          // window 0 reaches the lookups
  if (direct)
    nuqv_tx_process_event(w, &ev);
  else
    nuqk_win_dispatch_event(w, &ev);
  return true;
}

bool Run::op_clipboard(Op) {
  uint8_t b = in_.u8();
  if (b < 32) {
    nuqs_clipboard_clear();
  } else {
    bool nt = false;
    std::string t = gen_text(&nt);
    if (b & 1) t += "\r\n" + t;
    if (b & 2) t += "\n";
    if (b & 4) t += std::string("\0x", 2);
    nuqs_clipboard_set(t.data(), static_cast<int32_t>(t.size()));
  }
  return true;
}

bool Run::op_char_width(Op) {
  uint8_t k = in_.u8() % 3;
  uint16_t wc = in_.u8() < 200 ? in_.u8() : in_.u16();
  int16_t adv = static_cast<int16_t>(static_cast<int8_t>(in_.u8()));
  nuqs_font_set_char_width(fonts_[k], wc, adv);
  return true;
}

bool Run::op_active(Op) {
  uint32_t h = pick_handle();
  allowed_ |= R_INTERNAL;
  nuqv_tx_set_active(h);
  return true;
}

}  // namespace fuzz

std::string fuzz_run(const uint8_t* data, size_t size, bool native) {
  fuzz::g_undo_run = fuzz::g_undo_mode == 1 || (fuzz::g_undo_mode == 2 && size % 2 == 1);
  fuzz::undo_reset();
  fuzz::host_reset();
  fuzz::g_rules_run = size % 3 == 2;
  fuzz::g_rules_on.clear();
  // A text-input run: the mark is not part of the operations.
  const bool text_input =
      size >= 2 && data[0] == fuzz::kTextInputMark[0] && data[1] == fuzz::kTextInputMark[1];
  fuzz::Run run(text_input ? data + 2 : data, text_input ? size - 2 : size, native, text_input);
  return run.go();
}

void fuzz_set_undo(int mode) {
  fuzz::g_undo_mode = mode;
}

static bool g_abort = true;
static std::string g_last;

void fuzz_set_abort(bool on) {
  g_abort = on;
}
bool fuzz_abort_enabled() {
  return g_abort;
}
void fuzz_set_last_failure(const std::string& what) {
  g_last = what;
}
const std::string& fuzz_last_failure() {
  return g_last;
}
