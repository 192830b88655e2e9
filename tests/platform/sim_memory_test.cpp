// The stand-in's movable memory, fault injection, module blocks and lists.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "sim_fixture.h"

using SimMemory = SimTest;

// Each resize returns a new handle and kills the old one, so the test carries the block from h to
// g to s and frees only s, the last handle.
TEST_F(SimMemory, ReallocMovesToANewHandleAndKeepsTheBytes) {
  uint32_t h = nuqv_gmem_alloc(8);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(nuqs_gmem_live(), gmem0_ + 1);
  char* p = static_cast<char*>(nuqv_gmem_lock(h));
  ASSERT_NE(p, nullptr);
  // Eight bytes are the seven letters and their terminator, which lets the grown block be compared
  // as a string later.
  std::memcpy(p, "abcdefg", 8);
  // The lock has to be released first: a locked block refuses to be resized and the call below
  // would give 0.
  ASSERT_TRUE(nuqv_gmem_unlock(h));

  uint32_t g = nuqv_gmem_realloc(h, 64);
  ASSERT_NE(g, 0u);
  EXPECT_NE(g, h);
  EXPECT_EQ(nuqv_gmem_get_size(g), 64u);
  // The old handle is dead for every call.
  EXPECT_EQ(nuqv_gmem_lock(h), nullptr);
  EXPECT_EQ(nuqv_gmem_get_size(h), 0u);
  EXPECT_EQ(nuqv_gmem_free(h), 0);
  EXPECT_EQ(nuqv_gmem_realloc(h, 4), 0u);
  char* q = static_cast<char*>(nuqv_gmem_lock(g));
  ASSERT_NE(q, nullptr);
  EXPECT_STREQ(q, "abcdefg");
  // Byte 63 is the last of the 64. Bytes 8 to 63 are new, since the block held 8 before it grew.
  EXPECT_EQ(q[63], 0) << "grown bytes are zeroed";
  nuqv_gmem_unlock(g);

  // Three bytes cut off the terminator too, so the result is compared with memcmp and not as a
  // string.
  uint32_t s = nuqv_gmem_realloc(g, 3);
  ASSERT_NE(s, 0u);
  q = static_cast<char*>(nuqv_gmem_lock(s));
  EXPECT_EQ(std::memcmp(q, "abc", 3), 0);
  nuqv_gmem_unlock(s);
  // Two resizes still count as one live block, because each one replaced the block it was given.
  EXPECT_EQ(nuqs_gmem_live(), gmem0_ + 1);
  EXPECT_TRUE(nuqv_gmem_free(s));
  // Handles are never handed out again.
  uint32_t fresh = nuqv_gmem_alloc(8);
  EXPECT_NE(fresh, h);
  EXPECT_NE(fresh, g);
  EXPECT_NE(fresh, s);
  nuqv_gmem_free(fresh);
}

// Blocks by the thousand: sizes and bytes stay each block's own, and once
// they are freed (whole pages of the handle table given back) no old handle
// reaches anything and none is handed out again.
TEST_F(SimMemory, ThousandsOfBlocksKeepTheirBytesAndDeadHandlesStayDead) {
  std::vector<uint32_t> hs;
  for (uint32_t i = 0; i < 3000; ++i) {
    // Sizes run from 0 to 96 and start over, so i = 0, 97, 194 and so on ask for empty blocks,
    // which still get a handle of their own.
    uint32_t h = nuqv_gmem_alloc(i % 97);
    ASSERT_NE(h, 0u);
    if (i % 97 != 0) {
      char* p = static_cast<char*>(nuqv_gmem_lock(h));
      // The mask keeps the fill between 0 and 127, so the comparison below does not depend on
      // whether char is signed. For i = 200 the block has 6 bytes, each holding 72.
      std::memset(p, static_cast<int>(i & 0x7F), i % 97);
      nuqv_gmem_unlock(h);
    }
    hs.push_back(h);
  }
  EXPECT_EQ(nuqs_gmem_live(), gmem0_ + 3000);
  for (uint32_t i = 0; i < 3000; ++i) {
    uint32_t h = hs[i];
    // The check runs after all 3000 blocks exist, so a write that strayed into a neighbour's bytes
    // or size would show here.
    ASSERT_EQ(nuqv_gmem_get_size(h), i % 97);
    const char* p = static_cast<const char*>(nuqv_gmem_lock(h));
    // Locking an empty block also gives a pointer that is not null; null is kept for failure.
    ASSERT_NE(p, nullptr);
    for (uint32_t k = 0; k < i % 97; ++k) ASSERT_EQ(p[k], static_cast<char>(i & 0x7F));
    nuqv_gmem_unlock(h);
  }
  for (uint32_t h : hs) ASSERT_TRUE(nuqv_gmem_free(h));
  EXPECT_EQ(nuqs_gmem_live(), gmem0_);
  for (uint32_t h : hs) {
    EXPECT_EQ(nuqv_gmem_lock(h), nullptr);
    EXPECT_EQ(nuqv_gmem_get_size(h), 0u);
    EXPECT_EQ(nuqv_gmem_unlock(h), 0);
    EXPECT_EQ(nuqv_gmem_free(h), 0);
    EXPECT_EQ(nuqv_gmem_realloc(h, 4), 0u);
  }
  uint32_t fresh = nuqv_gmem_alloc(4);
  // The last handle in hs is the newest of the 3000, so a greater number shows that numbering went
  // on and did not fall back to the freed handles.
  EXPECT_GT(fresh, hs.back());
  nuqv_gmem_free(fresh);
  // Handles of other kinds are never taken for blocks.
  for (uint32_t h : {0x02000001u, 0x03000001u, 0x04000001u, 0xFFFFFFFFu})
    EXPECT_EQ(nuqv_gmem_lock(h), nullptr);
}

// A block carries a count of its locks, and moving or freeing it is refused until that count is
// back to zero. The refused calls leave the block usable, which the later unlocks and the final
// free rely on.
TEST_F(SimMemory, LocksNestAndMisuseGivesTheFailureResult) {
  uint32_t h = nuqv_gmem_alloc(4);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(nuqv_gmem_unlock(h), 0) << "unlock of an unlocked block";
  void* a = nuqv_gmem_lock(h);
  void* b = nuqv_gmem_lock(h);
  EXPECT_EQ(a, b);
  EXPECT_EQ(nuqs_gmem_locked(), locked0_ + 1) << "a block counts once however often locked";
  EXPECT_EQ(nuqv_gmem_realloc(h, 16), 0u) << "a locked block cannot move";
  EXPECT_EQ(nuqv_gmem_free(h), 0) << "a locked block is not freed";
  // The first unlock takes the count from two to one, so the block is still reported as locked;
  // the second brings it to zero.
  EXPECT_TRUE(nuqv_gmem_unlock(h));
  EXPECT_EQ(nuqs_gmem_locked(), locked0_ + 1);
  EXPECT_TRUE(nuqv_gmem_unlock(h));
  EXPECT_EQ(nuqs_gmem_locked(), locked0_);
  EXPECT_EQ(nuqv_gmem_unlock(h), 0);
  EXPECT_TRUE(nuqv_gmem_free(h));
  EXPECT_EQ(nuqv_gmem_free(h), 0) << "double free";
  EXPECT_EQ(nuqv_gmem_lock(0), nullptr);
  EXPECT_EQ(nuqv_gmem_lock(12345), nullptr);
}

// Arming with 3 lets two counted allocations through and fails the third. Both allocators share
// the count: a is the first, b the second, c fails, and d succeeds because the fault fires once.
TEST_F(SimMemory, TheNthAllocationFailsOnceAndTheRestSucceed) {
  nuqs_fail_alloc(3);
  uint32_t a = nuqv_gmem_alloc(4);
  void* b = nuqv_mem_zalloc(4);
  EXPECT_EQ(nuqs_fail_fired(), 0);
  uint32_t c = nuqv_gmem_alloc(4);
  EXPECT_EQ(nuqs_fail_fired(), 1);
  uint32_t d = nuqv_gmem_alloc(4);
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, 0u);
  EXPECT_NE(d, 0u);
  EXPECT_EQ(nuqs_fail_fired(), 1) << "stays fired until the next arming";
  // A failed resize leaves the block where and as it was.
  nuqs_fail_alloc(1);
  // Arming again also resets the fired flag, so each flag check speaks for the latest arming only.
  EXPECT_EQ(nuqs_fail_fired(), 0);
  // After the failure a still names its 4-byte block, so the test has to free a itself.
  EXPECT_EQ(nuqv_gmem_realloc(a, 100), 0u);
  EXPECT_EQ(nuqs_fail_fired(), 1);
  EXPECT_EQ(nuqv_gmem_get_size(a), 4u);
  nuqv_gmem_free(a);
  nuqv_gmem_free(d);
  nuqv_mem_free(b);
  // Arming with 0 switches the fault off and clears the flag; the five allocations that follow
  // show that no countdown is left.
  nuqs_fail_alloc(0);
  EXPECT_EQ(nuqs_fail_fired(), 0);
  for (int i = 0; i < 5; ++i) {
    uint32_t h = nuqv_gmem_alloc(1);
    EXPECT_NE(h, 0u);
    nuqv_gmem_free(h);
  }
}

// Each attempt runs twice, first with the fault armed and then without, so it must be repeatable
// and must release what it made. What the attempts need, such as the list and the registered font,
// is made before any arming, because its allocation would otherwise take the fault.
TEST_F(SimMemory, EveryKindOfAllocationCanBeMadeToFail) {
  uint32_t w = window();
  uint32_t font = nuqs_font_create_fixed(5, 1, 8, 2);
  nuqs_res_add_font(77, font);
  // The list is one pair, component 2 with colour 0x123, ended by a zero. Without it there would
  // be no set to copy in the last entry.
  nuqs_win_set_colors(w, std::vector<int32_t>{2, 0x123, 0}.data());
  NuqList* list = nuqv_dlist_create();
  ASSERT_NE(list, nullptr);
  uint32_t moving = nuqv_gmem_alloc(4);
  // Each entry tries one allocation; cleanup undoes it when it succeeded.
  struct Kind {
    const char* name;
    // Returns true when the allocation succeeded. It is called on the failing pass as well, so it
    // has to cope with a zero or null result.
    std::function<bool()> attempt;
  };
  // Releases put off until the loop is over. The handle is captured by value because the attempt's
  // local is gone by then.
  std::vector<std::function<void()>> undo;
  Kind kinds[] = {
      {"gmem alloc",
       [&] {
         uint32_t h = nuqv_gmem_alloc(4);
         undo.push_back([h] { nuqv_gmem_free(h); });
         return h != 0;
       }},
      {"gmem realloc",
       [&] {
         uint32_t g = nuqv_gmem_realloc(moving, 8);
         // On success the old handle is dead and the new one must be kept for the final free; on
         // failure the old one still holds the block.
         if (g != 0) moving = g;
         return g != 0;
       }},
      {"zalloc",
       [&] {
         void* p = nuqv_mem_zalloc(4);
         nuqv_mem_free(p);
         return p != nullptr;
       }},
      {"font create",
       [&] {
         uint32_t f = nuqv_font_create();
         nuqv_font_destroy(f);
         return f != 0;
       }},
      {"fixed font",
       [&] {
         uint32_t f = nuqs_font_create_fixed(1, 1, 1, 1);
         nuqv_font_destroy(f);
         return f != 0;
       }},
      {"resource font",
       [&] {
         uint32_t f = nuqv_res_get_font(77);
         nuqv_font_destroy(f);
         return f != 0;
       }},
      {"window font copy",
       [&] {
         // The 1 asks for a copy that the caller must destroy. With 0 the window's own font would
         // come back, which is not the caller's to destroy.
         uint32_t f = nuqk_dwin_get_font(w, 1);
         nuqv_font_destroy(f);
         return f != 0;
       }},
      {"list",
       [&] {
         NuqList* l = nuqv_dlist_create();
         nuqv_dlist_destroy(l);
         return l != nullptr;
       }},
      {"list item",
       [&] {
         NuqListItem* i = nuqv_dlist_insert(list, nullptr, nullptr, 1);
         if (i) nuqv_dlist_delete(list, i);
         return i != nullptr;
       }},
      {"clipboard buffer",
       [&] {
         nuqk_cb_open(1);  // opening allocates nothing
         char* b = nuqk_cb_alloc_data(4);
         // Closing also on the failed pass matters, since the clipboard cannot be opened a second
         // time while it is open. It releases the buffer as well.
         nuqk_cb_close();
         return b != nullptr;
       }},
      {"window",
       [&] {
         NuqRect r{0, 0, 5, 5};
         uint32_t c = nuqk_win_create(1, &r, "", 0, w, 0, -1, nullptr, 0);
         nuqk_vobj_destroy(c);
         return c != 0;
       }},
      {"class object",
       [&] {
         uint32_t c = nuqv_cxo_create(w, 0, 1, nullptr, 0, "k", nullptr);
         nuqv_cxo_destroy(c);
         return c != 0;
       }},
      {"colour set copy",
       [&] {
         NuqColorPair* p = nuqk_win_get_ctl_colors(w);
         nuqv_mem_free(p);
         return p != nullptr;
       }},
  };
  for (Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    // The first counted allocation inside the attempt is the one that fails, so an entry covers
    // only the first allocation its call makes.
    nuqs_fail_alloc(1);
    EXPECT_FALSE(k.attempt());
    nuqs_fail_alloc(0);
    EXPECT_TRUE(k.attempt());
  }
  // The releases have to happen before the fixture's teardown compares the live counts with those
  // at the start.
  for (auto& u : undo) u();
  nuqv_gmem_free(moving);
  nuqv_dlist_destroy(list);
  nuqv_font_destroy(font);
}

namespace {
// Counter and descriptor outlive the test, as the module block does, so repeating the test in one
// process still finds a single call.
int g_init_calls = 0;
void count_init(void* block) {
  ++g_init_calls;
  EXPECT_EQ(static_cast<int*>(block)[0], 0) << "the block starts zeroed";
  static_cast<int*>(block)[1] = 42;
}
// Room for four ints: the initialiser checks the first and sets the second. The block field is
// filled in by the first request.
NuqStaticDesc g_desc = {4 * sizeof(int), count_init, nullptr, nullptr};
}  // namespace

TEST_F(SimMemory, ModuleBlockIsMadeOnceWithoutFaultInjection) {
  // The fault is armed before the first request, so a module block that counted as an allocation
  // would come back null here.
  nuqs_fail_alloc(1);  // module blocks are not counted
  int* b = static_cast<int*>(nuqk_static_get_ptr(&g_desc));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b[1], 42);
  EXPECT_EQ(nuqk_static_get_ptr(&g_desc), b);
  EXPECT_EQ(g_init_calls, 1);
  EXPECT_EQ(g_desc.block, b);
  void* p = nuqv_mem_zalloc(1);
  EXPECT_EQ(p, nullptr) << "the pending failure hits the next counted allocation";
  EXPECT_EQ(nuqk_static_get_ptr(nullptr), nullptr);
}

namespace {
// The finalisers write to stderr because that is the stream a gtest exit test matches.
void say_first(void*) {
  std::fputs("term first;", stderr);
}
void say_second(void*) {
  std::fputs("term second;", stderr);
}
NuqStaticDesc g_first = {8, nullptr, say_first, nullptr};
NuqStaticDesc g_second = {8, nullptr, say_second, nullptr};
}  // namespace

TEST_F(SimMemory, FinalisersRunAtExitMostRecentFirst) {
  // The statement runs in a child process, so the exit does not end the test run. The pattern has
  // both messages side by side, second before first, and thus fixes the order.
  EXPECT_EXIT(
      {
        nuqk_static_get_ptr(&g_first);
        nuqk_static_get_ptr(&g_second);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "term second;term first;");
}

namespace {
// The list search takes 0 as a match and anything else here as a miss, in the manner of strcmp.
int32_t match_int(const void* key, const void* data) {
  return *static_cast<const int*>(key) == *static_cast<const int*>(data) ? 0 : -1;
}
}  // namespace

TEST_F(SimMemory, ListInsertsFindsFromAnItemAndDeletes) {
  NuqList* list = nuqv_dlist_create();
  ASSERT_NE(list, nullptr);
  int v[] = {1, 2, 1, 3};
  // With no anchor, 1 appends at the end and 0 inserts at the front; with an anchor, 0 inserts
  // right after it. The list grows as a, then a c, then a c d, then a b c d.
  NuqListItem* a = nuqv_dlist_insert(list, &v[0], nullptr, 1);
  NuqListItem* c = nuqv_dlist_insert(list, &v[2], a, 0);
  NuqListItem* d = nuqv_dlist_insert(list, &v[3], nullptr, 1);
  NuqListItem* b = nuqv_dlist_insert(list, &v[1], a, 0);  // between a and c
  ASSERT_TRUE(a && b && c && d);
  // Order: a(1) b(2) c(1) d(3).
  std::vector<int*> order;
  // Without a key and a match function each item counts as found, so passing the last result back
  // in walks the whole list.
  for (NuqListItem* i = nuqv_dlist_find_next(list, nullptr, nullptr, nullptr); i;
       i = nuqv_dlist_find_next(list, nullptr, i, nullptr)) {
    order.push_back(static_cast<int*>(nuqv_dlist_get_data(i)));
  }
  EXPECT_EQ(order, (std::vector<int*>{&v[0], &v[1], &v[2], &v[3]}));
  int key = 1;
  EXPECT_EQ(nuqv_dlist_find_next(list, &key, nullptr, match_int), a);
  // The search begins after the given item, so from a it skips b, whose value is 2, and stops at
  // c.
  EXPECT_EQ(nuqv_dlist_find_next(list, &key, a, match_int), c);
  EXPECT_EQ(nuqv_dlist_find_next(list, &key, c, match_int), nullptr);
  key = 9;
  EXPECT_EQ(nuqv_dlist_find_next(list, &key, nullptr, match_int), nullptr);

  // Deleting hands back the data pointer. The list does not own the data, which here are array
  // elements on the stack.
  EXPECT_EQ(nuqv_dlist_delete(list, c), &v[2]);
  key = 1;
  EXPECT_EQ(nuqv_dlist_find_next(list, &key, a, match_int), nullptr);
  EXPECT_EQ(nuqv_dlist_delete(list, c), nullptr) << "an item already deleted";
  NuqListItem* front = nuqv_dlist_insert(list, &v[3], nullptr, 0);
  EXPECT_EQ(nuqv_dlist_find_next(list, nullptr, nullptr, nullptr), front);
  nuqv_dlist_destroy(list);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a macro, Clang through __has_feature. That test sits in an #if
// of its own because a compiler without __has_feature could not parse it.
#define SIM_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIM_TEST_ASAN 1
#endif
#endif
#ifdef SIM_TEST_ASAN
// The bookkeeping before a block stays out of bounds for its holder: a write
// just before the bytes is caught as with a block of its own.
TEST(SimMemoryDeath, AWriteJustBeforeABlockIsCaught) {
  uint32_t h = nuqv_gmem_alloc(16);
  // The pointer is volatile so that the compiler keeps the stray writes, whose results are never
  // read.
  volatile char* p = static_cast<volatile char*>(nuqv_gmem_lock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_DEATH(p[-1] = 1, "");
  // Index 16 is the first byte past the block. Both writes happen in child processes, so the block
  // here is untouched and can be unlocked and freed.
  EXPECT_DEATH(p[16] = 1, "");
  nuqv_gmem_unlock(h);
  nuqv_gmem_free(h);
}
#endif
