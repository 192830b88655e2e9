// The stand-in's windows and records, geometry helpers, fonts, clipboard,
// colour sets, menus, caret, attributes and the error log.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim_fixture.h"

using SimObjects = SimTest;

// The record pointer stays good while the window lives, and the calls work on that same record:
// changes made through one are seen through the other.
TEST_F(SimObjects, WindowRecordAndFlags) {
  uint32_t parent = window(100, 200, 0, nullptr, 10, 20);
  // The rectangle is placed in the parent, while the client rectangle starts at the window's own
  // corner: 25 - 5 gives bottom 20 and 46 - 6 gives right 40.
  NuqRect r{5, 6, 25, 46};
  uint32_t w = nuqk_win_create(7, &r, "", 3, parent, 0x800, -1, nullptr, 99);
  ASSERT_NE(w, 0u);
  // This window is not made by the fixture's helper, so it is added by hand to the list that
  // teardown destroys.
  windows_.push_back(w);
  NuqWinRecord* rec = nuqk_vobj_get_record(w);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->type, 7);
  EXPECT_EQ(rec->self, w);
  EXPECT_EQ(rec->parent, parent);
  EXPECT_EQ(rec->flags, 0x800u);
  EXPECT_EQ(rec->kind, 0);
  EXPECT_EQ(rec->app_data, 99);
  EXPECT_EQ(rec->colors, nullptr);
  EXPECT_EQ(rec->font, 0u);
  EXPECT_EQ(rec->client.bottom, 20);
  EXPECT_EQ(rec->client.right, 40);
  EXPECT_EQ(nuqk_vobj_get_record(parent)->parent, static_cast<uint32_t>(nuqk_vobj_get_attr(0, 300)))
      << "a top-level window hangs under the first root";
  rec->flags |= 0x2000;
  EXPECT_EQ(nuqk_vobj_get_flags(w), 0x2800u);
  // Hiding sets bit 0x10 and disabling sets bit 0x20, so 0x2800 becomes 0x2830. Showing the window
  // again clears only 0x10 and leaves 0x2820.
  nuqk_vobj_set_visible(w, 0);
  nuqk_vobj_set_enabled(w, 0);
  EXPECT_EQ(nuqk_vobj_get_flags(w), 0x2830u);
  nuqk_vobj_set_visible(w, 1);
  EXPECT_EQ(nuqk_vobj_get_flags(w), 0x2820u);
  nuqs_win_set_kind(w, 23);
  EXPECT_EQ(rec->kind, 23);
  EXPECT_EQ(nuqk_vobj_get_flags(0), 0u);
  EXPECT_EQ(nuqk_vobj_get_record(0), nullptr);
  NuqRect out;
  EXPECT_EQ(nuqk_vobj_get_client_rect(0, &out), nullptr);
  EXPECT_EQ(nuqk_win_create(1, &r, "", 0, 0x7FFFFFF0, 0, -1, nullptr, 0), 0u) << "bad parent";
}

// Attributes 300 and 301 of object 0 give the two root windows. Destroying a root is ignored, and
// the live count does not change.
TEST_F(SimObjects, RootsAndStartUpAttributes) {
  uint32_t r1 = static_cast<uint32_t>(nuqk_vobj_get_attr(0, 300));
  uint32_t r2 = static_cast<uint32_t>(nuqk_vobj_get_attr(0, 301));
  EXPECT_NE(r1, 0u);
  EXPECT_NE(r2, 0u);
  EXPECT_NE(r1, r2);
  ASSERT_NE(nuqk_vobj_get_record(r1), nullptr);
  EXPECT_EQ(nuqk_vobj_get_record(r1)->parent, 0u);
  int live = nuqs_win_live();
  nuqk_vobj_destroy(r1);  // roots stay
  EXPECT_NE(nuqk_vobj_get_record(r1), nullptr);
  EXPECT_EQ(nuqs_win_live(), live);
  const char* native = std::getenv("NUQS_NATIVE");
  // Only the exact value "1" in the environment turns the attribute to 0; an unset variable or
  // another text leaves it at 1.
  EXPECT_EQ(nuqk_vobj_get_attr(0, 718), native != nullptr && std::string(native) == "1" ? 0 : 1);
  EXPECT_EQ(nuqk_vobj_get_attr(0, 715), 0);
  EXPECT_EQ(nuqk_vobj_get_attr(0, 719), 0);
  nuqs_set_attr(719, 5);
  EXPECT_EQ(nuqk_vobj_get_attr(0, 719), 5);
  EXPECT_EQ(nuqk_vobj_get_attr(1, 719), 0) << "only process attributes";
  // The attribute belongs to the process and the fixture does not restore it, so a value left here
  // would reach later tests.
  nuqs_set_attr(719, 0);
}

// Points are (v, h) pairs, and each step up adds the window's offset in its parent. From child to
// top, (3, -4) becomes (3 + 10, -4 + 20) = (13, 16).
TEST_F(SimObjects, PointsTranslateThroughTheParentsOffsets) {
  uint32_t top = window(200, 200, 0, nullptr, 100, 50);
  uint32_t child = window(50, 50, top, nullptr, 10, 20);
  uint32_t other = window(50, 50, 0, nullptr, 0, 0);
  NuqPoint pts[2] = {nuq_point(0, 0), nuq_point(3, -4)};
  nuqk_vobj_translate_points(child, top, pts, 2);
  EXPECT_EQ(nuq_point_v(pts[0]), 10);
  EXPECT_EQ(nuq_point_h(pts[0]), 20);
  EXPECT_EQ(nuq_point_v(pts[1]), 13);
  EXPECT_EQ(nuq_point_h(pts[1]), 16);
  NuqPoint p = nuq_point(1, 1);
  // The two windows meet only at the root, so both offsets count: 1 + 10 + 100 = 111 and 1 + 20 +
  // 50 = 71. The opposite call takes them off again.
  nuqk_vobj_translate_points(child, other, &p, 1);
  EXPECT_EQ(nuq_point_v(p), 111);
  EXPECT_EQ(nuq_point_h(p), 71);
  nuqk_vobj_translate_points(other, child, &p, 1);
  EXPECT_EQ(nuq_point_v(p), 1);
  EXPECT_EQ(nuq_point_h(p), 1);
}

TEST_F(SimObjects, RectangleHelpers) {
  NuqRect r{2, 3, 4, 5};
  // Unit 1 means character cells of 15 by 7 pixels: rows 2 and 4 become 30 and 60, columns 3 and 5
  // become 21 and 35. The other units tried below leave the rectangle alone.
  nuqk_rect_to_pixels(&r, 1);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.left, 21);
  EXPECT_EQ(r.bottom, 60);
  EXPECT_EQ(r.right, 35);
  for (int32_t units : {0, 2, -1}) {
    NuqRect q{2, 3, 4, 5};
    nuqk_rect_to_pixels(&q, units);
    EXPECT_EQ(q.top, 2);
    EXPECT_EQ(q.right, 5);
  }
  NuqRect o{0, 0, 10, 20};
  nuqv_rect_offset(&o, 5, -3);  // h, then v
  EXPECT_EQ(o.top, -3);
  EXPECT_EQ(o.left, 5);
  EXPECT_EQ(o.bottom, 7);
  EXPECT_EQ(o.right, 25);
  // The top and left edges belong to the rectangle, the bottom and right edges do not: (29, 39) is
  // the last point inside, and (30, 25) and (15, 40) are just outside.
  NuqRect in{10, 20, 30, 40};
  struct {
    int16_t v, h;
    uint16_t inside;
  } pts[] = {{10, 20, 1}, {29, 39, 1}, {30, 25, 0}, {15, 40, 0}, {9, 25, 0}, {15, 19, 0}};
  for (auto& c : pts) {
    SCOPED_TRACE(std::to_string(c.v) + "," + std::to_string(c.h));
    EXPECT_EQ(nuqv_rect_has_point(&in, nuq_point(c.v, c.h)), c.inside);
  }
}

TEST_F(SimObjects, FontCopyFollowsTheAttributeMask) {
  // The source differs from the default font in what is measured: width 9 against 7 and ascent 12
  // against 11, with 15 for the letter m alone. Each case can thus tell which parts were copied.
  uint32_t src = nuqs_font_create_fixed(9, 2, 12, 4);
  nuqs_font_set_char_width(src, 'm', 15);
  nuqv_font_set_win(src, window());
  struct {
    uint32_t mask;
    int32_t ascent;
    int32_t m_width;
  } cases[] = {{0x00, 11, 7},  {0x02, 12, 9}, {0x08, 12, 9},
               {0x10, 11, 15}, {0x20, 11, 7}, {0x3F, 12, 15}};
  // Text is measured through a window, so each copy is set in this one before its m is measured.
  uint32_t probe = window();
  for (auto& c : cases) {
    SCOPED_TRACE(c.mask);
    uint32_t dst = nuqv_font_create();
    ASSERT_NE(dst, 0u);
    nuqv_font_copy(dst, src, c.mask);
    int32_t lead = 0, asc = 0, desc = 0;
    nuqk_font_get_metrics(dst, &lead, &asc, &desc);
    EXPECT_EQ(asc, c.ascent);
    nuqv_dwin_set_font(probe, dst);
    EXPECT_EQ(nuqk_dwin_get_text_width(probe, "m", 1), c.m_width);
    nuqv_font_destroy(dst);
  }
  nuqv_font_copy(0, src, 0x3F);  // invalid handles: nothing happens
  nuqv_font_copy(src, 0x7FFFFFFF, 0x3F);
  int32_t lead, asc, desc;
  nuqk_font_get_metrics(src, &lead, &asc, &desc);
  EXPECT_EQ(lead, 2);
  EXPECT_EQ(asc, 12);
  EXPECT_EQ(desc, 4);
  nuqv_font_destroy(src);
  EXPECT_FALSE(nuqv_font_is_valid(src));
  nuqv_font_destroy(src);  // ignored
  // Asking a destroyed font for its metrics still writes the outputs: the ascent goes from 12 to
  // 0.
  nuqk_font_get_metrics(src, &lead, &asc, &desc);
  EXPECT_EQ(asc, 0);
}

TEST_F(SimObjects, WindowFontsAreCopiesAndTheDefaultIsSeven) {
  uint32_t w = window();
  // With 0 the call returns the window's own font object, which the caller must not destroy.
  uint32_t own = nuqk_dwin_get_font(w, 0);
  ASSERT_TRUE(nuqv_font_is_valid(own));
  int32_t lead, asc, desc;
  nuqk_font_get_metrics(own, &lead, &asc, &desc);
  EXPECT_EQ(lead, 1);
  EXPECT_EQ(asc, 11);
  EXPECT_EQ(desc, 3);
  uint32_t def = nuqv_font_create();
  nuqk_font_get_metrics(def, &lead, &asc, &desc);
  EXPECT_EQ(asc, 11);
  nuqv_font_destroy(def);

  int fonts = nuqs_font_live();
  uint32_t mine = nuqs_font_create_fixed(4, 0, 6, 2);
  // Setting a font copies it into the window's existing object: the handle stays the same and no
  // extra font is alive once mine is destroyed. The width of "ab" is then 2 * 4 = 8.
  nuqv_dwin_set_font(w, mine);
  nuqv_font_destroy(mine);
  EXPECT_EQ(nuqk_dwin_get_text_width(w, "ab", 2), 8) << "the window kept a copy";
  EXPECT_EQ(nuqk_dwin_get_font(w, 0), own) << "the window's own object is the same";
  EXPECT_EQ(nuqs_win_draw_font(w), own);
  EXPECT_EQ(nuqs_win_draw_font(0), 0u);
  uint32_t copy = nuqk_dwin_get_font(w, 1);
  EXPECT_NE(copy, own);
  // The only addition is the copy asked for with 1, which belongs to the caller.
  EXPECT_EQ(nuqs_font_live(), fonts + 1);
  nuqk_font_get_metrics(copy, &lead, &asc, &desc);
  EXPECT_EQ(asc, 6);
  nuqv_font_destroy(copy);
  EXPECT_EQ(nuqs_font_live(), fonts);

  // Resource fonts: a fresh copy every time, the registered font may go.
  uint32_t res = nuqs_font_create_fixed(3, 3, 3, 3);
  EXPECT_EQ(nuqs_res_add_font(42, res), 1);
  nuqv_font_destroy(res);
  uint32_t a = nuqv_res_get_font(42), b = nuqv_res_get_font(42);
  // Two requests give two separate fonts, each to be destroyed by the caller, although the
  // registered one is already gone.
  EXPECT_TRUE(a && b && a != b);
  nuqk_font_get_metrics(a, &lead, &asc, &desc);
  EXPECT_EQ(desc, 3);
  nuqv_font_destroy(a);
  nuqv_font_destroy(b);
  EXPECT_EQ(nuqv_res_get_font(43), 0u);
  // A handle that is not a font is refused with 0, where a successful registration gives 1.
  EXPECT_EQ(nuqs_res_add_font(44, 0x7FFFFFFF), 0);
}

TEST_F(SimObjects, TheWindowListHoldsEveryLiveWindowInCreationOrder) {
  const int n0 = nuqs_win_list(nullptr, 0);
  // A null buffer with room for 0 only asks for the count. The list includes the two roots, the
  // live count leaves them out.
  EXPECT_EQ(n0, nuqs_win_live() + 2) << "the roots are listed";
  uint32_t a = window(), b = window(20, 20, a);
  std::vector<uint32_t> all(static_cast<size_t>(n0 + 2));
  ASSERT_EQ(nuqs_win_list(all.data(), static_cast<int>(all.size())), n0 + 2);
  EXPECT_EQ(all[all.size() - 2], a);
  EXPECT_EQ(all.back(), b);
  uint32_t first = 0;
  EXPECT_EQ(nuqs_win_list(&first, 1), n0 + 2) << "the count, whatever fits";
  EXPECT_EQ(first, all[0]);
  nuqk_vobj_destroy(a);  // b goes with it
  // Both handles are dead by now, so they are dropped from the list that teardown would destroy.
  windows_.clear();
  EXPECT_EQ(nuqs_win_list(nullptr, 0), n0);
}

TEST_F(SimObjects, WindowFreesItsOwnFontsWhenDestroyed) {
  int fonts = nuqs_font_live();
  NuqRect r{0, 0, 10, 10};
  uint32_t w = nuqk_win_create(1, &r, "", 0, 0, 0, -1, nullptr, 0);
  // A font stored in the record becomes the window's property and is destroyed with it. The window
  // is created directly because the test destroys it itself.
  nuqk_vobj_get_record(w)->font = nuqv_font_create();
  EXPECT_EQ(nuqs_font_live(), fonts + 2) << "its drawing font and its own font";
  nuqk_vobj_destroy(w);
  EXPECT_EQ(nuqs_font_live(), fonts);
}

TEST_F(SimObjects, ClipboardWriteAndReadCycle) {
  // The clipboard is empty at this point because the fixture clears it after each test.
  EXPECT_FALSE(nuqk_cb_has_format(0, 0));
  EXPECT_EQ(nuqk_cb_alloc_data(3), nullptr) << "not open";
  // Opening with 1 is for writing, with 0 for reading. Writing goes in a fixed order: open, get a
  // buffer, fill it, put it, close; a buffer is refused when the clipboard is closed or open for
  // reading.
  ASSERT_TRUE(nuqk_cb_open(1));
  EXPECT_FALSE(nuqk_cb_open(0)) << "already open";
  char* buf = nuqk_cb_alloc_data(5);
  ASSERT_NE(buf, nullptr);
  std::memcpy(buf, "ab\r\nc", 5);
  nuqk_cb_put_data(0, 0, 5, 0);
  nuqk_cb_free_data();
  nuqk_cb_close();
  int32_t size = 0;
  const char* host = nuqs_clipboard_text(&size);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(std::string(host, static_cast<size_t>(size)), "ab\r\nc");
  EXPECT_TRUE(nuqk_cb_has_format(0, 0));
  EXPECT_FALSE(nuqk_cb_has_format(1, 0));

  EXPECT_EQ(nuqk_cb_get_data(0, 0, &size), nullptr) << "not open";
  ASSERT_TRUE(nuqk_cb_open(0));
  const char* t = nuqk_cb_get_data(0, 0, &size);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::string(t, static_cast<size_t>(size)), "ab\r\nc");
  EXPECT_EQ(nuqk_cb_get_data(1, 0, &size), nullptr) << "no other formats";
  EXPECT_EQ(nuqk_cb_alloc_data(2), nullptr) << "open for reading";
  nuqk_cb_close();

  // A count beyond the buffer is cut to it; an empty put empties the text.
  nuqk_cb_open(1);
  buf = nuqk_cb_alloc_data(2);
  std::memcpy(buf, "xy", 2);
  // The count claims 100 bytes but the buffer has 2, so only "xy" reaches the clipboard.
  nuqk_cb_put_data(0, 0, 100, 0);
  nuqk_cb_close();  // the buffer goes with the close
  host = nuqs_clipboard_text(&size);
  EXPECT_EQ(std::string(host, static_cast<size_t>(size)), "xy");
  // A length of -1 takes the text up to its terminator.
  nuqs_clipboard_set("host text", -1);
  nuqk_cb_open(0);
  t = nuqk_cb_get_data(0, 0, &size);
  EXPECT_EQ(std::string(t, static_cast<size_t>(size)), "host text");
  nuqk_cb_close();
  nuqs_clipboard_clear();
  EXPECT_FALSE(nuqk_cb_has_format(0, 0));
  nuqk_cb_open(0);
  EXPECT_EQ(nuqk_cb_get_data(0, 0, &size), nullptr);
  // An empty clipboard also resets the size, which still held the length of the earlier text.
  EXPECT_EQ(size, 0);
  nuqk_cb_close();
}

TEST_F(SimObjects, ColourSetsAreCopiedMergedAndMasked) {
  uint32_t w = window();
  EXPECT_EQ(nuqk_win_get_ctl_colors(w), nullptr);
  // A set is a list of component and colour pairs ended by component 0. The mask is the OR of the
  // components, here 2 | 4 = 6.
  const int32_t pairs[] = {2, 0x111111, 4, 0x222222, 0};
  nuqs_win_set_colors(w, pairs);
  NuqWinRecord* rec = nuqk_vobj_get_record(w);
  EXPECT_EQ(rec->color_mask, 6u);
  NuqColorPair* copy = nuqk_win_get_ctl_colors(w);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, rec->colors);
  EXPECT_EQ(copy[0].component, 2);
  EXPECT_EQ(copy[1].color, 0x222222u);
  EXPECT_EQ(copy[2].component, 0);
  nuqv_mem_free(copy);

  const NuqColorPair change[] = {{4, 0x333333}, {0x20, 0x444444}, {0, 0}};
  // Merging replaces the colour of a component already there and appends a new one: 4 changes to
  // 0x333333, 0x20 becomes the third entry, and the mask grows from 6 to 0x26.
  nuqv_color_modify_set(w, change, 0);
  EXPECT_EQ(rec->color_mask, 0x26u);
  ASSERT_NE(rec->colors, nullptr);
  EXPECT_EQ(rec->colors[0].color, 0x111111u);
  EXPECT_EQ(rec->colors[1].color, 0x333333u);
  EXPECT_EQ(rec->colors[2].component, 0x20);
  EXPECT_EQ(rec->colors[3].component, 0);

  nuqs_win_set_colors(w, nullptr);
  EXPECT_EQ(rec->colors, nullptr);
  EXPECT_EQ(rec->color_mask, 0u);
  // Modifying a window without a set creates one, empty when nothing is given.
  nuqv_color_modify_set(w, nullptr, 0);
  // An empty set is not the same as no set: it holds just the ending entry, and asking for it
  // gives a copy to free instead of null.
  ASSERT_NE(rec->colors, nullptr);
  EXPECT_EQ(rec->colors[0].component, 0);
  EXPECT_EQ(rec->color_mask, 0u);
  copy = nuqk_win_get_ctl_colors(w);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy[0].component, 0);
  nuqv_mem_free(copy);
}

TEST_F(SimObjects, MenuItemsCaretAndErrorLog) {
  uint32_t w = window();
  // An item that was never set reports -1, which keeps it apart from a disabled one, reported as
  // 0.
  EXPECT_EQ(nuqs_menu_item(w, 32027), -1);
  nuqk_menu_set_item_enabled(w, 32027, 1);
  nuqk_menu_set_item_enabled(w, 32028, 0);
  EXPECT_EQ(nuqs_menu_item(w, 32027), 1);
  EXPECT_EQ(nuqs_menu_item(w, 32028), 0);

  int16_t v = -1, h = -1;
  // The result is the caret's visibility. The position comes back through the pointers, which may
  // be null when only the visibility is wanted.
  EXPECT_EQ(nuqs_caret(w, &v, &h), 0);
  nuqk_win_set_caret_pos(w, nuq_point(12, 34));
  nuqk_win_set_caret_visible(w, 1);
  EXPECT_EQ(nuqs_caret(w, &v, &h), 1);
  EXPECT_EQ(v, 12);
  EXPECT_EQ(h, 34);
  nuqk_win_set_caret_visible(w, 0);
  EXPECT_EQ(nuqs_caret(w, nullptr, nullptr), 0);

  nuqs_error_clear();
  nuqv_errmsg_dispatch(w, 2, 0x1510002, "vtxc", 17);
  nuqv_errmsg_dispatch(0, 3, 0x1740001, "vtxo", 99);
  ASSERT_EQ(nuqs_error_count(), 2);
  NuqsError e{};
  ASSERT_EQ(nuqs_error_get(0, &e), 1);
  EXPECT_EQ(e.win, w);
  EXPECT_EQ(e.severity, 2);
  EXPECT_EQ(e.code, 0x1510002);
  EXPECT_STREQ(e.module, "vtxc");
  EXPECT_EQ(e.line, 17);
  ASSERT_EQ(nuqs_error_get(1, &e), 1);
  EXPECT_STREQ(e.module, "vtxo");
  // Indexes count from 0, so with two errors logged both 2 and -1 are out of range and give 0.
  EXPECT_EQ(nuqs_error_get(2, &e), 0);
  EXPECT_EQ(nuqs_error_get(-1, &e), 0);
  nuqs_error_clear();
  EXPECT_EQ(nuqs_error_count(), 0);

  // Error frames nest and may be closed in any order.
  NuqErrFrame outer, inner;
  nuqv_errfrm_init(&outer, w, 1);
  nuqv_errfrm_init(&inner, 0, 1);
  // Each new frame points back to the one opened before it. The outer is destroyed first here,
  // while the inner still links to it, and the inner is destroyed twice.
  EXPECT_EQ(inner.prev, &outer);
  nuqv_errfrm_destroy(&outer);
  nuqv_errfrm_destroy(&inner);
  nuqv_errfrm_destroy(&inner);
}

// This test does not use the fixture, so no counts are compared at the end and it destroys its
// window and font itself.
TEST(SimFreeType, LoadedFaceIsAValidFontWhenBuiltWithFreeType) {
  uint32_t f = nuqs_font_load(JOLTE_FONT_FILE, 14);
  if (f == 0) GTEST_SKIP() << "built without FreeType or without the DejaVu face";
  EXPECT_TRUE(nuqv_font_is_valid(f));
  int32_t lead = 0, asc = 0, desc = 0;
  nuqk_font_get_metrics(f, &lead, &asc, &desc);
  EXPECT_GT(asc, 0);
  EXPECT_GT(desc, 0);
  NuqRect r{0, 0, 30, 60};
  uint32_t w = nuqk_win_create(1, &r, "", 0, 0, 0, -1, nullptr, 0);
  nuqv_dwin_set_font(w, f);
  int32_t wide = nuqk_dwin_get_text_width(w, "WW", 2),
          narrow = nuqk_dwin_get_text_width(w, "ii", 2);
  // Unequal widths for two letters each show that the face brings its own advances and not one
  // fixed width.
  EXPECT_GT(wide, narrow);
  nuqk_dwin_draw_text(w, 2, 20, "W", 1);
  bool inked = false;
  // The scan covers the left 30 by 30 pixels, where a letter drawn from (2, 20) in (h, v) order
  // would leave its ink. One pixel that is not white is enough.
  for (int16_t v = 0; v < 30; ++v) {
    for (int16_t h = 0; h < 30; ++h) inked = inked || nuqs_pixel(w, v, h) != 0xFFFFFF;
  }
  EXPECT_TRUE(inked);
  nuqk_vobj_destroy(w);
  nuqv_font_destroy(f);
  EXPECT_EQ(nuqs_font_load("/nonexistent.ttf", 14), 0u);
}
