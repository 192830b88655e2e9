// vtxo: the object layer, one routine per export.  Each locks the edit record
// by id, checks, acts through the other modules, unlocks and, where it may
// have drawn, ends the drawing context.  Each routine behaves, answers and fails
// as the export it is named after (nuqv_tx_get_limit behind vtxo_get_limit),
// whose contract is in jolte458.h; the id is already resolved from the
// host's handle, and a dead id fails with the reports of a failed lock.
#ifndef VTXO_H
#define VTXO_H

#include "tx_records.h"

// The module name of vtxo's failure reports.
inline constexpr char VTXO_MODULE[] = "vtxo";

// Creation and destruction.
int32_t vtxo_create(uint32_t win, const NuqRect* rect, uint16_t attrs, uint32_t font,
                    int32_t margin, uint16_t limit);
int32_t vtxo_create_def(const NuqCtlDef* def, uint32_t win, int32_t data);
// How each mode makes an object from a definition's fields and gives it the
// definition's text: vtxc_create and vtxo_add_par in virtual-object mode,
// vtxn_create and nuqv_tx_add_par for a native edit window.
struct TXDefMaker {
  uint32_t (*create)(uint32_t win, const NuqRect* rect, uint16_t attrs, uint32_t font,
                     int32_t margin, uint16_t limit, int32_t cid, int32_t data);
  uint16_t (*add_par)(uint32_t tx, uint16_t par, const char* text);
};
// Creation from a definition, the same in both modes: its rectangle in
// pixels, `maker.create` with its fields, then its text (when it has any)
// through `maker.add_par`, and the drawing context ended.  The new object
// (0 on failure; a null definition is reported).
uint32_t vtxo_create_from_def(const NuqCtlDef* def, uint32_t win, int32_t data,
                              const TXDefMaker& maker);
uint16_t vtxo_destroy(int32_t id);

// Queries.
uint32_t vtxo_get_attr(int32_t id);
int32_t vtxo_get_cid(int32_t id);
int32_t vtxo_get_data(int32_t id);
uint32_t vtxo_get_font(int32_t id);
int32_t vtxo_get_limit(int32_t id);
int32_t vtxo_get_margin(int32_t id);
uint16_t vtxo_get_num_lines(int32_t id);
uint16_t vtxo_get_num_pars(int32_t id);
uint16_t vtxo_get_tabstop(int32_t id);
uint32_t vtxo_get_win(int32_t id);
NuqRect* vtxo_get_rect(int32_t id, NuqRect* rect);
NuqRect* vtxo_get_view(int32_t id, NuqRect* rect);
const char* vtxo_get_line(int32_t id, uint16_t par, int32_t op, uint16_t line, int32_t* len);
uint16_t vtxo_get_num_chars(int32_t id, uint16_t par, uint16_t line);
uint16_t vtxo_get_num_par_lines(int32_t id, uint16_t par);
void vtxo_get_origin(int32_t id, uint16_t* par, uint16_t* line, uint16_t* top, uint16_t* h);
void vtxo_get_sel(int32_t id, uint16_t* p1, uint16_t* l1, uint16_t* c1, uint16_t* p2, uint16_t* l2,
                  uint16_t* c2);
int32_t vtxo_get_active();
int32_t vtxo_get_next_tx(int32_t id, uint32_t win);
int32_t vtxo_get_tx(uint32_t win, int32_t cid);
uint16_t vtxo_is_valid(int32_t id);
uint16_t vtxo_is_scroll_update();
uint16_t vtxo_process_event(uint32_t win, void* event);

// Settings and commands.
uint16_t vtxo_add_par(int32_t id, uint16_t par, const char* text);
uint16_t vtxo_append(int32_t id, uint16_t par, const char* text);
uint16_t vtxo_set_par(int32_t id, uint16_t par, const char* text);
uint16_t vtxo_rem_par(int32_t id, uint16_t par);
uint16_t vtxo_clear(int32_t id);
void vtxo_reset(int32_t id);
void vtxo_suspend(int32_t id);
void vtxo_resume(int32_t id);
void vtxo_scroll_hor(int32_t id, int32_t dx);
void vtxo_scroll_vert(int32_t id, int32_t lines);
void vtxo_set_active(int32_t id);
void vtxo_set_limit(int32_t id, uint16_t limit);
void vtxo_set_scroll_callback(int32_t id, TXScrollCallback callback);
void vtxo_set_data(int32_t id, int32_t data);
void vtxo_set_margin(int32_t id, int32_t margin);
void vtxo_set_tabstop(int32_t id, uint16_t tabstop);
void vtxo_set_font(int32_t id, uint32_t font);
void vtxo_set_attr(int32_t id, uint16_t attrs);
void vtxo_set_colors(int32_t id, uint32_t text, uint32_t frame, uint32_t back);
void vtxo_move(int32_t id, const NuqRect* rect);
void vtxo_set_sel(int32_t id, uint16_t p1, uint16_t l1, uint16_t c1, uint16_t p2, uint16_t l2,
                  uint16_t c2);

#endif  // VTXO_H
