// x11-editor: the stand-in surface mirrored into the X window - the pixels
// that changed go to the server (through shared memory where it has MIT-SHM),
// then the caret is drawn over them and blinks.
#include "editor_int.h"

#ifdef JOLTE_HAVE_XSHM
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

// An image in memory shared with the X server, as large as the surface (or
// larger): a flush copies the changed rectangle into it at the same place
// and the server reads it from there, so the pixels do not cross the socket.
struct ShmImage {
#ifdef JOLTE_HAVE_XSHM
  XShmSegmentInfo info{};
#endif
  XImage* image = nullptr;
};

/* ---- Pixels ------------------------------------------------------------------- */

// 0xRRGGBB to a pixel value of the window's visual.
unsigned long pixel_of(const App& app, uint32_t rgb) {
  if (app.visual->c_class != TrueColor && app.visual->c_class != DirectColor)
    return (rgb & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb >> 16) > 3 * 0x80
               ? WhitePixel(app.dpy, app.screen)
               : BlackPixel(app.dpy, app.screen);
  auto place = [](uint32_t c8, unsigned long mask) {
    if (mask == 0) return 0ul;
    int shift = 0, bits = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    while (((mask >> (shift + bits)) & 1) != 0) ++bits;
    unsigned long v = bits >= 8 ? static_cast<unsigned long>(c8) << (bits - 8) : c8 >> (8 - bits);
    return (v << shift) & mask;
  };
  return place(rgb >> 16 & 0xFF, app.visual->red_mask) |
         place(rgb >> 8 & 0xFF, app.visual->green_mask) | place(rgb & 0xFF, app.visual->blue_mask);
}

// Whether an image of the window's visual takes the surface's rows as they
// are: 24-bit TrueColor as 0xRRGGBB in 32-bit pixels of the machine's byte
// order (the usual visual).
static bool native_image(const App& app, const XImage* img) {
  const uint32_t probe = 1;
  const bool little = *reinterpret_cast<const unsigned char*>(&probe) == 1;
  return app.visual->c_class == TrueColor && img->bits_per_pixel == 32 &&
         app.visual->red_mask == 0xFF0000 && app.visual->green_mask == 0xFF00 &&
         app.visual->blue_mask == 0xFF && img->byte_order == (little ? LSBFirst : MSBFirst);
}

void shm_release(App& app) {
  if (app.shm == nullptr) return;
#ifdef JOLTE_HAVE_XSHM
  XShmDetach(app.dpy, &app.shm->info);
  XSync(app.dpy, False);           // the server has read the last image and let go of the segment
  app.shm->image->data = nullptr;  // the segment is not the image's to free
  XDestroyImage(app.shm->image);
  shmdt(app.shm->info.shmaddr);
#endif
  delete app.shm;
  app.shm = nullptr;
}

// Makes a shared image of at least w x h; false (and none) where the server
// has no MIT-SHM, cannot reach this process's memory (a server on another
// machine refuses the attach), the visual is not the native one, or
// X11_EDITOR_NO_SHM is set.  Every failure leaves the socket path in use.
static bool shm_make(App& app, int w, int h) {
#ifdef JOLTE_HAVE_XSHM
  if (std::getenv("X11_EDITOR_NO_SHM") != nullptr || XShmQueryExtension(app.dpy) == False)
    return false;
  auto* s = new ShmImage;
  s->image = XShmCreateImage(app.dpy, app.visual, static_cast<unsigned>(app.depth), ZPixmap,
                             nullptr, &s->info, static_cast<unsigned>(w), static_cast<unsigned>(h));
  if (s->image == nullptr || !native_image(app, s->image)) {
    if (s->image != nullptr) XDestroyImage(s->image);
    delete s;
    return false;
  }
  const size_t bytes = static_cast<size_t>(s->image->bytes_per_line) * static_cast<size_t>(h);
  s->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  void* at = s->info.shmid >= 0 ? shmat(s->info.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
  if (at == reinterpret_cast<void*>(-1)) {
    if (s->info.shmid >= 0) shmctl(s->info.shmid, IPC_RMID, nullptr);
    XDestroyImage(s->image);
    delete s;
    return false;
  }
  s->info.shmaddr = s->image->data = static_cast<char*>(at);
  s->info.readOnly = True;  // the server only reads it
  // A refused attach comes back as an X error: counted here and taken back,
  // since it is an answer and not a fault.
  const int errors = g_x_errors;
  const bool attached = XShmAttach(app.dpy, &s->info) != False;
  XSync(app.dpy, False);
  // Marked for removal at once: the segment goes when both sides have
  // detached, also when this process ends without detaching.
  shmctl(s->info.shmid, IPC_RMID, nullptr);
  if (!attached || g_x_errors != errors) {
    g_x_errors = errors;
    s->image->data = nullptr;
    XDestroyImage(s->image);
    shmdt(at);
    delete s;
    return false;
  }
  app.shm = s;
  return true;
#else
  (void)app;
  (void)w;
  (void)h;
  return false;
#endif
}

// Copies rows [top, bottom) x [left, right) of the surface into the shared
// image at the same place and has the server show them; false where there
// is no shared image of that size (the caller sends the pixels instead).
// The server reads the image when it handles the request, possibly after
// later pixels have been copied in: it then shows newer pixels than those
// of that flush, never older ones, and the later flush sends them again, so
// the window ends equal to the surface.
static bool put_shm(App& app, const uint32_t* px, int sw, int sh, int top, int left, int bottom,
                    int right) {
#ifdef JOLTE_HAVE_XSHM
  if (!app.shm_tried) {
    app.shm_tried = true;
    shm_make(app, sw, sh);
  }
  if (app.shm == nullptr) return false;
  if (app.shm->image->width < sw || app.shm->image->height < sh) {
    // A larger surface: a larger image, with room to grow a little more.
    const int w = std::max(app.shm->image->width, sw + sw / 4);
    const int h = std::max(app.shm->image->height, sh + sh / 4);
    shm_release(app);
    if (!shm_make(app, w, h)) return false;
  }
  XImage* img = app.shm->image;
  // At depth 24 the server ignores a pixel's top byte, so rows go over as
  // they are; a deeper visual would read it as alpha, so it is cleared.
  const bool as_is = img->depth == 24;
  for (int v = top; v < bottom; ++v) {
    const uint32_t* row = px + static_cast<size_t>(v) * sw;
    auto* out =
        reinterpret_cast<uint32_t*>(img->data + static_cast<size_t>(v) * img->bytes_per_line);
    if (as_is)
      std::memcpy(out + left, row + left, static_cast<size_t>(right - left) * sizeof(uint32_t));
    else
      for (int x = left; x < right; ++x) out[x] = row[x] & 0xFFFFFF;
  }
  XShmPutImage(app.dpy, app.xwin, app.gc, img, left, top, left, top + kMenuHeight,
               static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top), False);
  return true;
#else
  (void)app, (void)px, (void)sw, (void)sh, (void)top, (void)left, (void)bottom, (void)right;
  return false;
#endif
}

// Copies surface rectangle r to the X window below the menu bar.
void put_rect(App& app, NuqRect r) {
  int32_t sw = 0, sh = 0;
  const uint32_t* px = nuqs_surface(app.win, &sw, &sh);
  if (px == nullptr) return;
  const int top = std::max<int>(r.top, 0), left = std::max<int>(r.left, 0);
  const int bottom = std::min<int>(r.bottom, sh), right = std::min<int>(r.right, sw);
  if (bottom <= top || right <= left) return;
  if (put_shm(app, px, sw, sh, top, left, bottom, right)) return;
  const int w = right - left, h = bottom - top;
  char* data = static_cast<char*>(std::malloc(static_cast<size_t>(w) * h * 4));
  if (data == nullptr) return;
  XImage* img = XCreateImage(app.dpy, app.visual, static_cast<unsigned>(app.depth), ZPixmap, 0,
                             data, static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
  if (img == nullptr) {
    std::free(data);
    return;
  }
  // The native visual takes the surface's rows as they are; any other goes
  // pixel by pixel.
  const bool native = native_image(app, img);
  for (int v = 0; v < h; ++v) {
    const uint32_t* row = px + static_cast<size_t>(top + v) * sw + left;
    if (native) {
      auto* out =
          reinterpret_cast<uint32_t*>(img->data + static_cast<size_t>(v) * img->bytes_per_line);
      for (int x = 0; x < w; ++x) out[x] = row[x] & 0xFFFFFF;
    } else {
      for (int x = 0; x < w; ++x) XPutPixel(img, x, v, pixel_of(app, row[x]));
    }
  }
  XPutImage(app.dpy, app.xwin, app.gc, img, 0, 0, left, top + kMenuHeight, static_cast<unsigned>(w),
            static_cast<unsigned>(h));
  XDestroyImage(img);  // frees data
}

/* ---- The caret ---------------------------------------------------------------- */

static NuqRect caret_rect(const App& app, int16_t v, int16_t h) {
  return NuqRect{clamp16(v - app.ascent), h, clamp16(v + app.descent + 1), clamp16(h + 1)};
}

static bool overlaps(const NuqRect& a, const NuqRect& b) {
  return a.top < b.bottom && b.top < a.bottom && a.left < b.right && b.left < a.right;
}

NuqRect unite(const NuqRect& a, const NuqRect& b) {
  return NuqRect{std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
                 std::max(a.right, b.right)};
}

// The caret blinks while the window has the keyboard focus and the library
// shows a caret; otherwise nothing is timed.
bool blink_active(const App& app) {
  return app.mapped && app.x_focused && nuqk_scr_get_focus_vobj() == app.win &&
         nuqs_caret(app.win, nullptr, nullptr) != 0;
}

void restart_blink(App& app) {
  app.blink_on = true;
  app.next_blink = Clock::now() + std::chrono::milliseconds(kBlinkMs);
}

/* ---- Flushing ----------------------------------------------------------------- */

bool app_uses_shm(const App& app) {
  return app.shm != nullptr;
}

// What drawing changed since the last flush.  The stand-in's drawing log
// (cleared here) bounds where drawing went: the rectangles filled or
// scrolled and the cells of the text drawn, each within its clip; only those
// rows are compared with the editor's copy of the surface, and only the
// pixels that differ go to the X server.  Comparing the whole surface (or
// sending every pixel drawn) at every key would cost more than the library's
// keystroke itself.  After a change of size, or when the log may have
// dropped entries (it is capped), the whole surface is compared.
// The bounding box, in surface coordinates, of what the drawing log says
// was drawn (a text operation reaches from its origin to the surface's
// right edge); false when nothing was.
static bool logged_box(App& app, int n, const NuqRect& surface, NuqRect* out) {
  NuqRect box{};
  bool have = false;
  const int above = app.ascent + app.leading + 1, below = app.descent + app.leading + 1;
  for (int i = 0; i < n; ++i) {
    NuqsDrawOp op{};
    if (nuqs_draw_log_get(app.win, i, &op) != 1 || op.op == NUQS_OP_INVALIDATE) continue;
    NuqRect r = op.rect;
    if (op.op == NUQS_OP_TEXT)
      r = NuqRect{clamp16(op.y - above), clamp16(op.x - 1), clamp16(op.y + below), surface.right};
    NuqRect clip = op.clip;
    if (clip.bottom <= clip.top || clip.right <= clip.left) clip = surface;
    r = NuqRect{std::max({r.top, clip.top, surface.top}),
                std::max({r.left, clip.left, surface.left}),
                std::min({r.bottom, clip.bottom, surface.bottom}),
                std::min({r.right, clip.right, surface.right})};
    if (r.bottom <= r.top || r.right <= r.left) continue;
    box = have ? unite(box, r) : r;
    have = true;
  }
  *out = box;
  return have;
}

// Of the pixels inside box, the smallest rectangle that holds every one
// differing from the copy last sent (*out), and the copy takes them; false
// when none differs.
static bool changed_box(App& app, const uint32_t* px, int32_t sw, const NuqRect& box,
                        NuqRect* out) {
  int top = box.bottom, bottom = box.top, left = box.right, right = box.left;
  // Rows are compared in runs of kRun pixels through memcmp (which uses the
  // machine's widest loads), then pixel by pixel inside the run that differs.
  constexpr int kRun = 16;
  constexpr size_t kRunBytes = kRun * sizeof(uint32_t);
  for (int v = box.top; v < box.bottom; ++v) {
    const uint32_t* a = px + static_cast<size_t>(v) * sw;
    uint32_t* b = app.shadow.data() + static_cast<size_t>(v) * sw;
    int l = box.left;
    while (l + kRun <= box.right && std::memcmp(a + l, b + l, kRunBytes) == 0) l += kRun;
    while (l < box.right && a[l] == b[l]) ++l;
    if (l == box.right) continue;
    int r = box.right;
    while (r - kRun >= l && std::memcmp(a + r - kRun, b + r - kRun, kRunBytes) == 0) r -= kRun;
    while (r > l && a[r - 1] == b[r - 1]) --r;
    std::copy(a + l, a + r, b + l);
    top = std::min(top, v);
    bottom = v + 1;
    left = std::min(left, l);
    right = std::max(right, r);
  }
  if (top >= bottom) return false;
  *out = NuqRect{clamp16(top), clamp16(left), clamp16(bottom), clamp16(right)};
  return true;
}

static bool drawn_damage(App& app, NuqRect* out) {
  int32_t sw = 0, sh = 0;
  const uint32_t* px = nuqs_surface(app.win, &sw, &sh);
  const int n = nuqs_draw_log_count(app.win);
  if (px == nullptr || sw <= 0 || sh <= 0) {
    nuqs_draw_log_clear(app.win);
    return false;
  }
  const size_t count = static_cast<size_t>(sw) * static_cast<size_t>(sh);
  const NuqRect surface{0, 0, clamp16(sh), clamp16(sw)};
  if (n >= kLogTrust || app.damage_all || app.shadow.size() != count || app.shadow_w != sw) {
    app.damage_all = false;
    app.shadow_w = sw;
    app.shadow.assign(px, px + count);
    nuqs_draw_log_clear(app.win);
    *out = surface;
    return true;
  }
  NuqRect box{};
  const bool have = logged_box(app, n, surface, &box);
  nuqs_draw_log_clear(app.win);
  return have && changed_box(app, px, sw, box, out);
}

void app_flush(App& app) {
  if (!app.mapped) return;
  NuqRect dirty{};
  bool have = drawn_damage(app, &dirty);
  if (app.expose_pending) {
    dirty = have ? unite(dirty, app.expose) : app.expose;
    have = true;
    app.expose_pending = false;
  }
  int16_t v = 0, h = 0;
  const bool show = nuqs_caret(app.win, &v, &h) != 0 && nuqk_scr_get_focus_vobj() == app.win &&
                    app.x_focused && app.blink_on;
  const bool moved = show != app.caret_drawn || (show && (v != app.caret_v || h != app.caret_h));
  if (moved && app.caret_drawn) {
    NuqRect old = caret_rect(app, app.caret_v, app.caret_h);
    dirty = have ? unite(dirty, old) : old;
    have = true;
  }
  if (have) put_rect(app, dirty);
  if (have && dirty.top < app.panel_h) app.menu_dirty = true;  // the panel goes on top
  const NuqRect now = caret_rect(app, v, h);
  if (show && (moved || (have && overlaps(dirty, now)))) {
    XSetForeground(app.dpy, app.gc, pixel_of(app, 0x000000));
    XFillRectangle(app.dpy, app.xwin, app.gc, h, now.top + kMenuHeight, 1,
                   static_cast<unsigned>(now.bottom - now.top));
  }
  app.caret_drawn = show;
  app.caret_v = v;
  app.caret_h = h;
  if (app.menu_dirty || menu_changed(app))
    draw_menu(app);
  else if (app.message.empty() && !app.prompting && app.panel_h == 0) {
    std::string position = position_text(app);
    if (position != app.position_shown) draw_position(app, std::move(position));
  }
  update_title(app);
  XFlush(app.dpy);
}

/* ---- Pixels read back --------------------------------------------------------- */

uint32_t app_pixel_rgb(App& app, XImage* img, int x, int y) {
  unsigned long p = XGetPixel(img, x, y);
  auto take = [](unsigned long v, unsigned long mask) -> uint32_t {
    if (mask == 0) return 0;
    int shift = 0, bits = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    while (((mask >> (shift + bits)) & 1) != 0) ++bits;
    unsigned long c = (v & mask) >> shift;
    return static_cast<uint32_t>(bits >= 8 ? c >> (bits - 8) : c << (8 - bits));
  };
  return take(p, app.visual->red_mask) << 16 | take(p, app.visual->green_mask) << 8 |
         take(p, app.visual->blue_mask);
}

bool app_write_screenshot(App& app, const char* path) {
  XImage* img = XGetImage(app.dpy, app.xwin, 0, 0, static_cast<unsigned>(app.width),
                          static_cast<unsigned>(app.height), AllPlanes, ZPixmap);
  if (img == nullptr) return false;
  std::vector<uint32_t> px(static_cast<size_t>(app.width) * app.height);
  for (int y = 0; y < app.height; ++y)
    for (int x = 0; x < app.width; ++x)
      px[static_cast<size_t>(y) * app.width + x] = app_pixel_rgb(app, img, x, y);
  XDestroyImage(img);
  return nuqs_write_png_pixels(path, px.data(), app.width, app.height) != 0;
}
