/* Uses the public header from C99: creates an edit object, adds text, reads a
 * line back, sets and reads the selection, and destroys the object, checking
 * every result.  Exits non-zero at the first mismatch. */
#include <stdio.h>
#include <string.h>

#include "jolte458.h"
#include "nuqs.h"

static int failures = 0;

#define CHECK(cond)                                              \
  do {                                                           \
    if (!(cond)) {                                               \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                \
    }                                                            \
  } while (0)

static intptr_t host_handler(uint32_t win, void* event) {
  return (intptr_t)nuqv_tx_process_event(win, event);
}

int main(void) {
  NuqRect wr = {10, 10, 210, 310};
  NuqRect r = {0, 0, 100, 200};
  uint32_t win, tx;
  const char* line;
  int32_t len = -1;
  uint16_t p1 = 9, l1 = 9, c1 = 9, p2 = 9, l2 = 9, c2 = 9;
  NuqColorPair* colors;

  win = nuqk_win_create(1, &wr, "c", 0, 0, 0, -1, host_handler, 0);
  CHECK(win != 0);
  tx = nuqv_tx_create(win, &r, NUQV_TX_FRAME, 0, 0, 0);
  CHECK(tx != 0);
  CHECK(nuqv_tx_is_valid(tx) == 1);
  CHECK(nuqv_tx_get_win(tx) == win);
  CHECK(nuqv_tx_get_attr(tx) == NUQV_TX_FRAME);

  CHECK(nuqv_tx_add_par(tx, 0xFFFF, "hello") == 1);
  CHECK(nuqv_tx_add_par(tx, 0xFFFF, "world") == 1);
  CHECK(nuqv_tx_get_num_pars(tx) == 2);

  CHECK(nuqv_tx_get_line(tx, 1, 0, 0, NULL) == NULL); /* op 0 opens and gives none */
  line = nuqv_tx_get_line(tx, 1, 1, 0, &len);
  CHECK(line != NULL && len == 5 && memcmp(line, "world", 5) == 0);
  nuqv_tx_get_line(tx, 1, 2, 0, NULL);

  /* Anchor after the active end: the selection comes back in text order. */
  nuqv_tx_set_sel(tx, 1, 0, 3, 0, 0, 1);
  nuqv_tx_get_sel(tx, &p1, &l1, &c1, &p2, &l2, &c2);
  CHECK(p1 == 0 && l1 == 0 && c1 == 1);
  CHECK(p2 == 1 && l2 == 0 && c2 == 3);

  colors = nuqv_tx_get_native_colors();
  CHECK(colors != NULL && colors[0].component == 2 && colors[3].component == 0);
  nuqv_mem_free(colors);

  CHECK(nuqs_error_count() == 0);
  CHECK(nuqv_tx_destroy(tx) == 1);
  CHECK(nuqv_tx_is_valid(tx) == 0);
  CHECK(nuqv_tx_get_next_tx(0, 0) == 0);
  nuqk_vobj_destroy(win);
  CHECK(nuqs_gmem_locked() == 0);

  if (failures == 0) printf("c_header_check: ok\n");
  return failures == 0 ? 0 : 1;
}
