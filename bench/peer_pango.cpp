// The benchmarks' peer through Pango: DejaVu Sans at 13 px through PangoFT2 at
// 72 dpi, wrapping at 600 pixels at words (by character within a word longer
// than the line).  A keystroke sets the edited text on the layout (Pango lays
// out the whole paragraph again) and renders the line holding the edit into
// an 8-bit bitmap as wide as the line; the pair type-then-Backspace is timed
// and halved, as for our figures.
#include <pango/pangoft2.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench_peer.h"

namespace {

struct Peer {
  PangoFontMap* map = nullptr;
  PangoContext* context = nullptr;
  PangoLayout* layout = nullptr;
  std::vector<unsigned char> pixels;
  Peer() {
    map = pango_ft2_font_map_new();
    pango_ft2_font_map_set_resolution(PANGO_FT2_FONT_MAP(map), 72, 72);
    context = pango_font_map_create_context(map);
    layout = pango_layout_new(context);
    PangoFontDescription* d = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(d, 13 * PANGO_SCALE);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    pango_layout_set_width(layout, 600 * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  ~Peer() {
    g_object_unref(layout);
    g_object_unref(context);
    g_object_unref(map);
  }

  // Lays out `text` and repaints the line holding byte `at`.
  void edit_and_paint(const std::string& text, int at) {
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    int line_no = 0, x = 0;
    pango_layout_index_to_line_x(layout, at, FALSE, &line_no, &x);
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, line_no);
    PangoRectangle ink, logical;
    pango_layout_line_get_pixel_extents(line, &ink, &logical);
    FT_Bitmap bm;
    std::memset(&bm, 0, sizeof bm);
    bm.width = 600;
    bm.rows = static_cast<unsigned>(logical.height > 0 ? logical.height : 1);
    bm.pitch = 600;
    pixels.assign(static_cast<size_t>(bm.pitch) * bm.rows, 0);
    bm.buffer = pixels.data();
    bm.num_grays = 256;
    bm.pixel_mode = FT_PIXEL_MODE_GRAY;
    pango_ft2_render_layout_line(&bm, line, 0, -logical.y);
  }
};

Peer& peer() {
  static Peer* p = new Peer();  // kept for the process: Pango's caches live as long
  return *p;
}

// Runs `work` until at least `min_seconds` have passed (and twice at least,
// after one untimed run) and gives the mean seconds per run.
template <typename F>
double time_runs(F work, double min_seconds) {
  work();
  auto start = std::chrono::steady_clock::now();
  int runs = 0;
  double elapsed = 0;
  do {
    work();
    ++runs;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } while (elapsed < min_seconds || runs < 2);
  return elapsed / runs;
}

}  // namespace

double bench_peer_keystroke(const std::string& text) {
  Peer& p = peer();
  int at = static_cast<int>(text.size() / 2);
  std::string typed = text;
  typed.insert(static_cast<size_t>(at), 1, 'x');
  double pair = time_runs(
      [&] {
        p.edit_and_paint(typed, at + 1);
        p.edit_and_paint(text, at);
      },
      0.3);
  return pair / 2;
}

double bench_peer_relayout(const std::vector<std::string>& pars) {
  Peer& p = peer();
  return time_runs(
      [&] {
        int lines = 0;
        for (const std::string& t : pars) {
          pango_layout_set_text(p.layout, t.data(), static_cast<int>(t.size()));
          lines += pango_layout_get_line_count(p.layout);
        }
        benchmark::DoNotOptimize(lines);
      },
      0.3);
}
