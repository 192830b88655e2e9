// vtxc, the dispatch layer's part: creation and destruction of edit
// objects, colour reset and placement, event processing, focus and
// activation -- the routines that drive the model and the view on the host's
// behalf.  The records and the handle table they act on are below
// (core/vtxc.h).
#ifndef VTXC_DISPATCH_H
#define VTXC_DISPATCH_H

#include "tx_records.h"
#include "vtxc.h"

// ---- Creation and destruction (vtxc_create.cpp) -------------------------------

// Makes an edit object drawn in `win` with frame `rect`, places it, has its
// frame painted, makes it the window's active object and updates the edit
// menu.  Gives its id, 0 on failure (reported; nothing is left allocated).
int32_t vtxc_create(uint32_t win, const NuqRect* rect, uint16_t attrs, uint32_t font,
                    int32_t margin, uint16_t limit, int32_t cid, int32_t data);
// Copies `font` (0: the window's current font) into the record's own font and
// derives char_width, line_height, ascent and descent; takes the highlight
// off first and leaves a drawing context open.  An unusable font is reported
// and the metrics come from the font the record has.
void vtxc_set_font(TXRecord* rec, uint32_t font);
// Sets the record's three colours from the host window's control colours,
// black on white where it defines none.  Draws nothing.
void vtxc_init_colors(TXRecord* rec);
// Destroys object `id`: clears its text, has its frame repainted, updates the
// edit menu and frees the record.  0 (reported) for a bad id, a record a call
// in progress holds, or a clearing that failed; the object then stays alive.
uint16_t vtxc_destroy(int32_t id);
// Discards every object drawn in `win` (its destroy event); win 0 reported.
void vtxc_destroy_window_objects(uint32_t win);
// Frees object `id` and all its text without drawing or telling the host;
// while a call in progress holds it, or event processing is under way, it is
// only marked and goes later (vtxc_discard_later).  0 (reported) for a bad id.
uint16_t vtxc_discard(int32_t id);
// Marks live entry `id` for discarding when a call in progress holds its
// record or event processing is under way (true), so that it goes once
// nothing holds it; false (nothing marked) when it may go at once.
bool vtxc_discard_later(int32_t id);
// Discards every marked object that nothing holds any more; nothing while
// event processing is under way.
void vtxc_run_discards();
// Fills a free entry (the lowest, or a new one at the end) with `win` and
// `rec_block`; gives its id, 0 when the table cannot grow (not reported here).
// The table must not be open (it may move): an open one is reported and closed.
int32_t vtxc_add_slot(uint32_t win, uint32_t rec_block);
// The lowest free id, 0 when every entry is live.
int32_t vtxc_find_free_slot();

// ---- Colours and placement (vtxc_colors.cpp) ----------------------------------

// Recomputes the colours of a record whose host has not set them: per
// component from its window's set, its host window's set, the application's
// set, else the defaults.  1 when a colour changed; draws nothing.
uint16_t vtxc_reset_colors(TXRecord* rec);
// Stores the text rectangle and the table's copy of the frame rectangle.
// Draws nothing.
void vtxc_set_view(TXRecord* rec, const NuqRect* view);
// Places the object at frame `rect` (0: where it is): the text rectangle is
// 4 pixels inside with the frame attribute.  Places the caret of the active
// object; may open a drawing context.
void vtxc_move(TXRecord* rec, const NuqRect* rect);

// ---- Event processing (vtxc_event.cpp) ----------------------------------------

// Handles one event of window `win` for the objects drawn in it: destroy,
// focus, paint, press, double click, release, move, character and menu
// events.  1 when an object consumed it.  Locks the records it acts on,
// draws, may call the host's scroll callback and leaves a drawing context
// open (the caller ends it).  Objects whose window goes meanwhile are
// discarded when the outermost processing ends.
uint16_t vtxc_process_event(uint32_t win, void* event);
// The lowest id of an object of `win` whose frame holds `point`, 0 when none.
int32_t vtxc_hit_test(uint32_t win, NuqPoint point);

// ---- Focus and activation (vtxc_focus.cpp) -------------------------------------

// Gives object `id` the keyboard focus and makes it its window's active
// object, caret placed.  A record that cannot be locked is reported.
void vtxc_set_active(int32_t id);
// Makes `id` the one active object of `win` (an id outside the table: none),
// redrawing the highlights of the old and new active objects; by_click skips
// the new one's old highlight (the click replaces it).  Updates the edit menu.
void vtxc_activate(uint32_t win, int32_t id, uint16_t by_click);
// The record's window gained (1) or lost (0) the focus: shows or hides the
// highlight and the caret.  rec 0 is reported.
void vtxc_focus_changed(TXRecord* rec, uint16_t gained);

#endif  // VTXC_DISPATCH_H
