// Stand-in base library: process state, fault injection, movable memory,
// plain memory, module blocks, lists, attributes, error log and error frames.
//
// Movable blocks are real heap blocks behind never-reused handles, with 16
// bytes of bookkeeping each (see SimGTable).  Resizing always moves the bytes
// to a fresh block and hands back a new handle, so a stale pointer or handle
// kept across a resize is caught at once (by the address sanitizer or by the
// failure result).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim_internal.h"

uint32_t sim_make_root(int16_t size);  // sim_windows.cpp

SimState* sim_state_ptr = nullptr;

SimState& sim_start() {
  if (sim_state_ptr == nullptr) {
    // Never destroyed: finalisers of module blocks run at exit and may still
    // call in.  The pointer keeps everything reachable for leak checkers.
    sim_state_ptr = new SimState();
    const char* native = std::getenv("NUQS_NATIVE");
    sim_state_ptr->attrs[NUQ_ATTR_VIRTUAL_MODE] = (native != nullptr && std::strcmp(native, "1") == 0) ? 0 : 1;
    sim_state_ptr->attrs[NUQ_ATTR_APP_COLORS] = 0;
    sim_state_ptr->attrs[NUQ_ATTR_EDIT_FONT] = 0;
    sim_state_ptr->root1 = sim_make_root(2000);
    sim_state_ptr->root2 = sim_make_root(2000);
    sim_state_ptr->attrs[NUQ_ATTR_ROOT_1] = static_cast<intptr_t>(sim_state_ptr->root1);
    sim_state_ptr->attrs[NUQ_ATTR_ROOT_2] = static_cast<intptr_t>(sim_state_ptr->root2);
  }
  return *sim_state_ptr;
}

bool sim_alloc_ok() {
  SimState& s = sim();
  if (s.fail_countdown <= 0) return true;
  if (--s.fail_countdown != 0) return true;
  s.fail_fired = true;  // one-shot: the countdown stays 0 (never) afterwards
  return false;
}

bool sim_glyph_alloc_ok() {
  SimState& s = sim();
  if (s.glyph_fail_countdown <= 0) return true;
  if (--s.glyph_fail_countdown != 0) return true;
  s.glyph_fail_fired = true;
  return false;
}

extern "C" {

void nuqs_fail_alloc(int n) {
  SimState& s = sim();
  s.fail_countdown = n > 0 ? n : 0;
  s.fail_fired = false;
}

void nuqs_fail_glyph_cache(int n) {
  SimState& s = sim();
  s.glyph_fail_countdown = n > 0 ? n : 0;
  s.glyph_fail_fired = false;
}

int nuqs_fail_fired(void) {
  return sim().fail_fired ? 1 : 0;
}

int nuqs_fail_glyph_cache_fired(void) {
  return sim().glyph_fail_fired ? 1 : 0;
}

int nuqs_gmem_live(void) {
  return sim().gmem.live;
}

int nuqs_gmem_locked(void) {
  return sim().gmem.locked;
}

}  // extern "C"

/* ---- Movable memory ------------------------------------------------------ */

#if defined(__SANITIZE_ADDRESS__)
#define SIM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIM_ASAN 1
#endif
#endif
#ifdef SIM_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

struct Header {
  uint32_t size;
  int32_t locks;
};
static_assert(sizeof(Header) == 8, "a block's header is 8 bytes");

constexpr uint32_t kPageShift = 9;  // 512 serials per table page
constexpr uint32_t kPageSlots = 1u << kPageShift;
// Serials below kLowSpan are handles in the movable-memory range; later ones
// continue above every other kind's range, so handles never run into
// windows, fonts or class objects.
constexpr uint32_t kLowSpan = 0x01000000u;
constexpr uint32_t kHighBase = 0x10000000u;
constexpr uint32_t kLastSerial = kLowSpan + (0xFFFFFFFFu - kHighBase);

}  // namespace

struct SimGPage {
  uint32_t live;  // blocks of this page not yet freed
  Header* slot[kPageSlots];
};

namespace {

uint32_t handle_of(uint32_t serial) {
  return serial < kLowSpan ? SIM_GMEM_BASE + serial : kHighBase + (serial - kLowSpan);
}

// 0 for anything that is not a movable-memory handle.
uint32_t serial_of(uint32_t h) {
  if (h > SIM_GMEM_BASE && h < SIM_GMEM_BASE + kLowSpan) return h - SIM_GMEM_BASE;
  if (h >= kHighBase) return h - kHighBase + kLowSpan;
  return 0;
}

// The header is the stand-in's own: under the address sanitizer it stays
// poisoned except while the stand-in reads or writes it, so a caller that
// writes just before its block is caught as it would be with a separate one.
void seal(Header* hd) {
#ifdef SIM_ASAN
  ASAN_POISON_MEMORY_REGION(hd, sizeof *hd);
#else
  (void)hd;
#endif
}

void unseal(Header* hd) {
#ifdef SIM_ASAN
  ASAN_UNPOISON_MEMORY_REGION(hd, sizeof *hd);
#else
  (void)hd;
#endif
}

// The live block of handle h (unsealed: the caller seals it again), or 0.
Header* find_block(uint32_t h) {
  SimGTable& t = sim().gmem;
  uint32_t serial = serial_of(h);
  if (serial == 0 || serial >= t.next_serial) return nullptr;
  uint32_t page = serial >> kPageShift;
  if (page >= t.pages.size() || t.pages[page] == nullptr) return nullptr;
  Header* hd = t.pages[page]->slot[serial & (kPageSlots - 1)];
  if (hd != nullptr) unseal(hd);
  return hd;
}

void* bytes_of(Header* hd) {
  return hd + 1;
}

// A zero-byte block still gets distinct storage so its lock gives non-null.
Header* new_block(uint32_t size) {
  size_t bytes = sizeof(Header) + (size != 0 ? size : 1);
  if (bytes < size) return nullptr;
  Header* hd = static_cast<Header*>(std::calloc(bytes, 1));
  if (hd == nullptr) return nullptr;
  hd->size = size;
  hd->locks = 0;
  return hd;
}

// Enters a block under the next serial; 0 (and the block left to the caller)
// when the serials are used up or the table cannot grow.
uint32_t enter_block(Header* hd) {
  SimGTable& t = sim().gmem;
  if (t.next_serial > kLastSerial) return 0;
  uint32_t serial = t.next_serial;
  uint32_t page = serial >> kPageShift;
  if (page >= t.pages.size()) t.pages.resize(page + 1, nullptr);
  if (t.pages[page] == nullptr) {
    t.pages[page] = static_cast<SimGPage*>(std::calloc(1, sizeof(SimGPage)));
    if (t.pages[page] == nullptr) return 0;
    t.page_count += 1;
  }
  t.pages[page]->slot[serial & (kPageSlots - 1)] = hd;
  t.pages[page]->live += 1;
  t.next_serial += 1;
  t.live += 1;
  t.bytes += hd->size;
  seal(hd);
  return handle_of(serial);
}

// Takes the block of handle h out of the table and frees it; a page whose
// serials are all handed out and all dead goes too.
void drop_block(uint32_t h, Header* hd) {
  SimGTable& t = sim().gmem;
  uint32_t serial = serial_of(h);
  uint32_t page = serial >> kPageShift;
  SimGPage* pg = t.pages[page];
  pg->slot[serial & (kPageSlots - 1)] = nullptr;
  pg->live -= 1;
  t.live -= 1;
  t.bytes -= hd->size;
  std::free(hd);
  bool filled = (t.next_serial >> kPageShift) > page;
  if (pg->live == 0 && filled) {
    std::free(pg);
    t.pages[page] = nullptr;
    t.page_count -= 1;
  }
}

}  // namespace

extern "C" {

// Headers, table pages and the page directory count as bookkeeping.
uint64_t nuqs_gmem_bytes(void) {
  const SimGTable& t = sim().gmem;
  return t.bytes + static_cast<uint64_t>(t.live) * sizeof(Header) +
         static_cast<uint64_t>(t.page_count) * sizeof(SimGPage) +
         t.pages.capacity() * sizeof(SimGPage*);
}

uint32_t nuqv_gmem_alloc(uint32_t size) {
  sim();
  if (!sim_alloc_ok()) return 0;
  Header* hd = new_block(size);
  if (hd == nullptr) return 0;
  uint32_t h = enter_block(hd);
  if (h == 0) std::free(hd);
  return h;
}

void* nuqv_gmem_lock(uint32_t h) {
  Header* hd = find_block(h);
  if (hd == nullptr) return nullptr;
  if (hd->locks++ == 0) sim().gmem.locked += 1;
  seal(hd);
  return bytes_of(hd);
}

uint16_t nuqv_gmem_unlock(uint32_t h) {
  Header* hd = find_block(h);
  if (hd == nullptr) return 0;
  uint16_t ok = hd->locks > 0 ? 1 : 0;
  if (ok != 0 && --hd->locks == 0) sim().gmem.locked -= 1;
  seal(hd);
  return ok;
}

// Always a fresh block under a new handle; on failure the old one stays as
// it was.
uint32_t nuqv_gmem_realloc(uint32_t h, uint32_t size) {
  Header* hd = find_block(h);
  if (hd == nullptr) return 0;
  uint32_t old_size = hd->size;
  bool locked = hd->locks != 0;
  seal(hd);
  if (locked) return 0;
  if (!sim_alloc_ok()) return 0;
  Header* fresh = new_block(size);
  if (fresh == nullptr) return 0;
  std::memcpy(bytes_of(fresh), bytes_of(hd), old_size < size ? old_size : size);
  uint32_t nh = enter_block(fresh);
  if (nh == 0) {
    std::free(fresh);
    return 0;
  }
  unseal(hd);
  drop_block(h, hd);
  return nh;
}

uint32_t nuqv_gmem_get_size(uint32_t h) {
  Header* hd = find_block(h);
  if (hd == nullptr) return 0;
  uint32_t size = hd->size;
  seal(hd);
  return size;
}

// A locked block is not freed (0): its holder still has a pointer into it.
uint16_t nuqv_gmem_free(uint32_t h) {
  Header* hd = find_block(h);
  if (hd == nullptr) return 0;
  if (hd->locks != 0) {
    seal(hd);
    return 0;
  }
  drop_block(h, hd);
  return 1;
}

/* ---- Plain memory -------------------------------------------------------- */

void* nuqv_mem_zalloc(size_t n) {
  sim();
  if (!sim_alloc_ok()) return nullptr;
  return std::calloc(n != 0 ? n : 1, 1);
}

void nuqv_mem_free(void* p) {
  std::free(p);
}

/* ---- Module blocks ------------------------------------------------------- */

// Runs the finalisers of every module block, the most recent first, then
// frees the blocks.
static void run_static_finalisers() {
  SimState& s = sim();
  while (!s.statics.empty()) {
    NuqStaticDesc* d = s.statics.back();
    s.statics.pop_back();
    if (d->block == nullptr) continue;
    if (d->term != nullptr) d->term(d->block);
    std::free(d->block);
    d->block = nullptr;
  }
}

// Module blocks are not subject to fault injection: they are made once per
// process, and a test sweeping allocations must not lose the module itself.
void* nuqk_static_get_ptr(NuqStaticDesc* desc) {
  if (desc == nullptr) return nullptr;
  if (desc->block != nullptr) return desc->block;
  SimState& s = sim();
  void* p = std::calloc(desc->size != 0 ? desc->size : 1, 1);
  if (p == nullptr) return nullptr;
  desc->block = p;
  s.statics.push_back(desc);
  if (!s.atexit_registered) {
    s.atexit_registered = true;
    std::atexit(run_static_finalisers);
  }
  if (desc->init != nullptr) desc->init(p);
  return p;
}

/* ---- Attributes ---------------------------------------------------------- */

void nuqs_set_attr(int32_t id, intptr_t value) {
  sim().attrs[id] = value;
}

// Only process attributes (obj 0) exist here; unknown ones are 0.
intptr_t nuqk_vobj_get_attr(uint32_t obj, int32_t id) {
  SimState& s = sim();
  if (obj != 0) return 0;
  auto it = s.attrs.find(id);
  return it == s.attrs.end() ? 0 : it->second;
}

/* ---- Errors -------------------------------------------------------------- */

// The module names passed in are string literals, so the pointer is kept.
void nuqv_errmsg_dispatch(uint32_t win, int32_t severity, int32_t code, const char* module,
                          int32_t line) {
  SimState& s = sim();
  s.errors.push_back(NuqsError{win, severity, code, module, line});
  if (std::getenv("NUQS_VERBOSE") != nullptr) {
    std::fprintf(stderr, "nuqs: report win %u severity %d code 0x%x module %s line %d\n", win,
                 severity, static_cast<unsigned>(code), module != nullptr ? module : "?", line);
  }
}

int nuqs_error_count(void) {
  return static_cast<int>(sim().errors.size());
}

int nuqs_error_get(int i, NuqsError* out) {
  SimState& s = sim();
  if (i < 0 || i >= static_cast<int>(s.errors.size())) return 0;
  if (out != nullptr) *out = s.errors[static_cast<size_t>(i)];
  return 1;
}

void nuqs_error_clear(void) {
  sim().errors.clear();
}

// Error frames form a stack through their prev links.  They change nothing
// about how reports are logged (the log keeps the window each report names).
void nuqv_errfrm_init(NuqErrFrame* frame, uint32_t win, int32_t mode) {
  if (frame == nullptr) return;
  SimState& s = sim();
  frame->win = win;
  frame->mode = mode;
  frame->prev = s.frame_top;
  s.frame_top = frame;
}

// Unlinks the frame wherever it is in the stack; a frame never opened (or
// already closed) is ignored.
void nuqv_errfrm_destroy(NuqErrFrame* frame) {
  if (frame == nullptr) return;
  SimState& s = sim();
  for (NuqErrFrame** p = &s.frame_top; *p != nullptr; p = &(*p)->prev) {
    if (*p == frame) {
      *p = frame->prev;
      frame->prev = nullptr;
      return;
    }
  }
}

}  // extern "C"

/* ---- Lists --------------------------------------------------------------- */

struct NuqListItem {
  NuqListItem* prev;
  NuqListItem* next;
  void* data;
};

struct NuqList {
  NuqListItem* head;
  NuqListItem* tail;
};

// Lists here are short; every item given back by a caller is checked to
// belong to the list, so a stale item gives the failure result.
static bool list_has(const NuqList* list, const NuqListItem* item) {
  for (const NuqListItem* i = list->head; i != nullptr; i = i->next) {
    if (i == item) return true;
  }
  return false;
}

extern "C" {

NuqList* nuqv_dlist_create(void) {
  sim();
  if (!sim_alloc_ok()) return nullptr;
  return static_cast<NuqList*>(std::calloc(1, sizeof(NuqList)));
}

// Frees the items; the data they point to belongs to the caller.
void nuqv_dlist_destroy(NuqList* list) {
  if (list == nullptr) return;
  NuqListItem* i = list->head;
  while (i != nullptr) {
    NuqListItem* next = i->next;
    std::free(i);
    i = next;
  }
  std::free(list);
}

NuqListItem* nuqv_dlist_insert(NuqList* list, void* data, NuqListItem* after, int32_t at_end) {
  if (list == nullptr) return nullptr;
  if (at_end != 0)
    after = list->tail;
  else if (after != nullptr && !list_has(list, after))
    return nullptr;
  if (!sim_alloc_ok()) return nullptr;
  NuqListItem* item = static_cast<NuqListItem*>(std::calloc(1, sizeof(NuqListItem)));
  if (item == nullptr) return nullptr;
  item->data = data;
  item->prev = after;
  item->next = after != nullptr ? after->next : list->head;
  if (item->next != nullptr)
    item->next->prev = item;
  else
    list->tail = item;
  if (after != nullptr)
    after->next = item;
  else
    list->head = item;
  return item;
}

// A null compare matches every item.
NuqListItem* nuqv_dlist_find_next(NuqList* list, const void* key, NuqListItem* after,
                                  NuqListCompare compare) {
  if (list == nullptr) return nullptr;
  if (after != nullptr && !list_has(list, after)) return nullptr;
  for (NuqListItem* i = after != nullptr ? after->next : list->head; i != nullptr; i = i->next) {
    if (compare == nullptr || compare(key, i->data) == 0) return i;
  }
  return nullptr;
}

void* nuqv_dlist_get_data(NuqListItem* item) {
  return item != nullptr ? item->data : nullptr;
}

void* nuqv_dlist_delete(NuqList* list, NuqListItem* item) {
  if (list == nullptr || item == nullptr || !list_has(list, item)) return nullptr;
  if (item->prev != nullptr)
    item->prev->next = item->next;
  else
    list->head = item->next;
  if (item->next != nullptr)
    item->next->prev = item->prev;
  else
    list->tail = item->prev;
  void* data = item->data;
  std::free(item);
  return data;
}

}  // extern "C"
