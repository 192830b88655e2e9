// vtxn: native-window binding -- class-object hooks, lookups and control
// notifications (vtxn_hooks.cpp), edit-window creation (vtxn_create.cpp),
// fonts and colour resets per window (vtxn_fonts.cpp).
#ifndef VTXN_H
#define VTXN_H

#include "tx_records.h"

// The binding is an entry layer like the exports: its hooks hand window
// events to event processing, and it acts on objects through the object
// layer's routines, so that native calls behave and report as the exports do.
// Nothing here expects a record locked.  An edit object whose window goes
// while its record is locked or event processing is under way is only marked,
// and discarded once nothing holds it (vtxc_discard_later).

// Makes an edit window under `parent` (never 0) with its edit object, class
// objects and node, colours and font; gives the window, 0 when any part
// cannot be made (everything made so far is removed again).
uint32_t vtxn_create(uint32_t parent, const NuqRect* rect, uint16_t attrs, uint32_t font,
                     int32_t margin, uint16_t limit, int32_t cid, int32_t app_data);
// Destroys an edit window of this module (its destroy event discards the
// object); 1 when done.  Any other window fails as an invalid id does.
uint16_t vtxn_destroy(uint32_t edit_win);
// The edit-object id of edit window `win`, 0 when it is none.  Carries out
// queued discards first.
int32_t vtxn_tx_of(uint32_t win);
// The node of edit window `win`, 0 unless win is an edit window whose class
// object carries one of this module's nodes.
TXWinNode* vtxn_node_of(uint32_t win);
// The first edit window under `parent` with control id `cid`, 0 when none.
uint32_t vtxn_find_tx(uint32_t parent, int32_t cid);
// Walk over edit windows for nuqv_tx_get_next_tx in native-window mode: the
// next edit window after `tx` (0: the first), under `parent` unless it is 0.
uint32_t vtxn_get_next_tx(uint32_t tx, uint32_t parent);
// Sends the parent of `edit_win` a control notification (code 0: the text
// changed, 1: focus with value gained).  Runs host code, which may destroy
// windows; nothing when the window has no edit object.
void vtxn_notify_parent(uint32_t edit_win, uint16_t code, uint16_t value);
// The codes are kNoteChanged and kNoteFocus (core/vtxc.h); the model reaches
// this routine through vtxc_notify_parent.
// Gives an edit window `font`, kept as the window's own font, and its object
// a copy; font 0 drops the window's own font and uses the parent's own, else
// the default edit font, else the default font.  Any other window fails as an
// invalid id does.
void vtxn_set_font(uint32_t edit_win, uint32_t font);
// Gives every edit window under `parent` without a font of its own `font`
// (0: the default edit font); may call the host's scroll callback.
void vtxn_win_set_font(uint32_t parent, uint32_t font);
// Recomputes the colours of the objects held by host window `win`, or drawn
// in window `win`, and has each one that changed repainted.
void vtxn_reset_colors_by_host(uint32_t win);
void vtxn_reset_colors_by_window(uint32_t win);
// The edit window's class-object hook: lets the rest of the chain run first,
// then hands the event to event processing and tells the parent of focus
// changes.  A class object destroyed alone takes its edit object with it.
int32_t vtxn_edit_hook(uint32_t cxo, void* event);
// The hook on parents, their top-level window and the root: a menu command is
// offered to the focused edit window first.
int32_t vtxn_parent_hook(uint32_t cxo, void* event);
// The edit window's own handler: handles nothing (the class object does).
intptr_t vtxn_window_handler(uint32_t win, void* event);

#endif  // VTXN_H
