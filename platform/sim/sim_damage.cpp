// Stand-in base library: damage tracking for hosts that mirror a window's
// surface onto a real screen.  Each window that has been asked about keeps a
// shadow copy of its surface here; nuqs_take_damage compares the surface with
// that copy, reports the bounding box of what differs and then brings the
// copy up to date, so that a host copies only changed pixels to the screen.
//
// The shadow copies are independent of the window records: a window that is
// gone (or has an empty surface) simply loses its copy at the next call.
#include <cstring>
#include <map>
#include <vector>

#include "nuqs.h"

namespace {

struct Shadow {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};

std::map<uint32_t, Shadow>& shadows() {
  static std::map<uint32_t, Shadow> table;
  return table;
}

bool row_equal(const uint32_t* a, const uint32_t* b, int32_t width) {
  return std::memcmp(a, b, static_cast<size_t>(width) * sizeof(uint32_t)) == 0;
}

}  // namespace

extern "C" int nuqs_take_damage(uint32_t win, NuqRect* out) {
  int32_t width = 0, height = 0;
  const uint32_t* px = nuqs_surface(win, &width, &height);
  auto& table = shadows();
  if (px == nullptr || width <= 0 || height <= 0) {
    table.erase(win);
    return 0;
  }
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  Shadow& s = table[win];
  // A first look, or a surface that changed size, counts as damaged all over:
  // the host's copy of it cannot be trusted anywhere.
  if (s.width != width || s.height != height || s.pixels.size() != count) {
    s.width = width;
    s.height = height;
    s.pixels.assign(px, px + count);
    if (out != nullptr)
      *out = NuqRect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    return 1;
  }
  const uint32_t* old = s.pixels.data();
  int32_t top = 0;
  while (top < height && row_equal(px + static_cast<size_t>(top) * width,
                                   old + static_cast<size_t>(top) * width, width))
    ++top;
  if (top == height) return 0;
  int32_t bottom = height;  // half-open: the last differing row is bottom - 1
  while (bottom - 1 > top && row_equal(px + static_cast<size_t>(bottom - 1) * width,
                                       old + static_cast<size_t>(bottom - 1) * width, width))
    --bottom;
  int32_t left = width, right = 0;
  for (int32_t v = top; v < bottom; ++v) {
    const uint32_t* a = px + static_cast<size_t>(v) * width;
    const uint32_t* b = old + static_cast<size_t>(v) * width;
    for (int32_t h = 0; h < left; ++h) {
      if (a[h] != b[h]) {
        left = h;
        break;
      }
    }
    for (int32_t h = width - 1; h >= right; --h) {
      if (a[h] != b[h]) {
        right = h + 1;
        break;
      }
    }
  }
  // Only the damaged rows need refreshing in the copy.
  std::memcpy(s.pixels.data() + static_cast<size_t>(top) * width,
              px + static_cast<size_t>(top) * width,
              static_cast<size_t>(bottom - top) * width * sizeof(uint32_t));
  // Surfaces are at most 4096 pixels a side, so the box fits 16-bit fields.
  if (out != nullptr)
    *out = NuqRect{static_cast<int16_t>(top), static_cast<int16_t>(left),
                   static_cast<int16_t>(bottom), static_cast<int16_t>(right)};
  return 1;
}
