// Stand-in base library: the clipboard.  It holds one text (format 0); other
// formats hold nothing.  Writing goes through a buffer from
// nuqk_cb_alloc_data that nuqk_cb_put_data copies; reading hands out a copy
// that stays valid until the clipboard is closed.
#include <cstdlib>
#include <cstring>

#include "sim_internal.h"

static void drop_buffer(SimState& s) {
  std::free(s.cb_buffer);
  s.cb_buffer = nullptr;
  s.cb_buffer_size = 0;
}

extern "C" {

// Opening while already open fails.
uint16_t nuqk_cb_open(int32_t write) {
  SimState& s = sim();
  if (s.cb_open != 0) return 0;
  s.cb_open = write != 0 ? 2 : 1;
  return 1;
}

// A buffer not freed by its writer goes with the close.
void nuqk_cb_close(void) {
  SimState& s = sim();
  s.cb_open = 0;
  drop_buffer(s);
  s.cb_read_copy.clear();
  s.cb_read_copy.shrink_to_fit();
}

// Only while open for writing; a second call replaces the first buffer.
char* nuqk_cb_alloc_data(int32_t n) {
  SimState& s = sim();
  if (s.cb_open != 2 || n < 0) return nullptr;
  drop_buffer(s);
  if (!sim_alloc_ok()) return nullptr;
  s.cb_buffer = static_cast<char*>(std::calloc(n != 0 ? static_cast<size_t>(n) : 1, 1));
  if (s.cb_buffer == nullptr) return nullptr;
  s.cb_buffer_size = n;
  return s.cb_buffer;
}

// n is cut to the buffer's size, so a wrong count never reads past it.
void nuqk_cb_put_data(int32_t format, int32_t reserved, int32_t n, int32_t flags) {
  (void)reserved;
  (void)flags;
  SimState& s = sim();
  if (format != 0 || s.cb_open != 2 || s.cb_buffer == nullptr) return;
  if (n < 0) n = 0;
  if (n > s.cb_buffer_size) n = s.cb_buffer_size;
  s.cb_text.assign(s.cb_buffer, static_cast<size_t>(n));
  s.cb_has_text = true;
}

void nuqk_cb_free_data(void) {
  drop_buffer(sim());
}

// Only while open; 0 (size 0) when the clipboard holds no text.
const char* nuqk_cb_get_data(int32_t format, int32_t reserved, int32_t* size) {
  (void)reserved;
  SimState& s = sim();
  if (size != nullptr) *size = 0;
  if (format != 0 || s.cb_open == 0 || !s.cb_has_text || s.cb_text.empty()) return nullptr;
  s.cb_read_copy = s.cb_text;
  if (size != nullptr) *size = static_cast<int32_t>(s.cb_read_copy.size());
  return s.cb_read_copy.data();
}

uint16_t nuqk_cb_has_format(int32_t format, int32_t reserved) {
  (void)reserved;
  SimState& s = sim();
  return (format == 0 && s.cb_has_text && !s.cb_text.empty()) ? 1 : 0;
}

const char* nuqs_clipboard_text(int32_t* size) {
  SimState& s = sim();
  if (size != nullptr) *size = 0;
  if (!s.cb_has_text || s.cb_text.empty()) return nullptr;
  if (size != nullptr) *size = static_cast<int32_t>(s.cb_text.size());
  return s.cb_text.data();
}

void nuqs_clipboard_set(const char* text, int32_t size) {
  SimState& s = sim();
  if (text == nullptr) {
    s.cb_text.clear();
    s.cb_has_text = false;
    return;
  }
  if (size < 0) size = static_cast<int32_t>(std::strlen(text));
  s.cb_text.assign(text, static_cast<size_t>(size));
  s.cb_has_text = true;
}

void nuqs_clipboard_clear(void) {
  SimState& s = sim();
  s.cb_text.clear();
  s.cb_has_text = false;
}

}  // extern "C"
