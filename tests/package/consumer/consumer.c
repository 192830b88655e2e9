/* A program that consumes the installed package: creates a window and an edit
 * object, adds a paragraph, reads it back and checks the result. */
#include <stdio.h>
#include <string.h>

#include "jolte458.h"
#include "nuqs.h"

int main(void) {
  NuqRect wr = {0, 0, 100, 200};
  uint32_t win = nuqk_win_create(1, &wr, "consumer", 0, 0, 0, -1, 0, 0);
  NuqRect r = {0, 0, 100, 200};
  uint32_t tx = nuqv_tx_create(win, &r, NUQV_TX_WORD_WRAP, 0, 0, 0);
  if (tx == 0 || nuqv_tx_add_par(tx, 0, "installed") != 1) return 1;
  int32_t len = 0;
  nuqv_tx_get_line(tx, 0, 0, 0, NULL);
  const char* s = nuqv_tx_get_line(tx, 0, 1, 0, &len);
  int ok = s != NULL && len == 9 && memcmp(s, "installed", 9) == 0;
  nuqv_tx_get_line(tx, 0, 2, 0, NULL);
  nuqv_tx_destroy(tx);
  nuqk_vobj_destroy(win);
  printf("consumer: %s\n", ok ? "ok" : "wrong text");
  return ok && nuqs_error_count() == 0 ? 0 : 1;
}
