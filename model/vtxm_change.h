// vtxm's change watcher: the host's change callbacks, kept in step by the
// paragraph store (vtxm_change.cpp).
#ifndef VTXM_CHANGE_H
#define VTXM_CHANGE_H

#include "tx_records.h"

// The host's change callback of an object, told of text deleted and inserted,
// the caret moved and the selection changed once the object is whole again.
using TXChangeCallback = nuqv_tx_change_callback;
// Sets (callback 0: removes) the callback of locked record `rec` (object
// id); the state now is what later changes are told against.  0 when memory
// runs out (reported; the callback is not set).
uint16_t vtxm_set_change_callback(int32_t id, TXRecord* rec, TXChangeCallback callback);
// Forgets object `id`, which goes away.
void vtxm_change_forget(int32_t id);
// The last hold on object `id` ended: tells its changes unless an event is
// being processed.
void vtxm_changes_after_unlock(int32_t id);
// Event processing ended: tells every object's changes.
void vtxm_run_changes();
// The store tells the watcher of each change of the text just before it is
// made, while the text is still as before: in paragraph `par` of locked
// record `rec`, `del` bytes from byte `off` are replaced by `ins` bytes; a
// paragraph of `n` bytes is inserted at index `par`; paragraph `par` is
// removed; all the text goes.  Nothing is done for objects without a
// callback.
void vtxm_note_edit(TXRecord* rec, uint16_t par, uint32_t off, uint32_t del, uint32_t ins);
void vtxm_note_par_insert(TXRecord* rec, uint16_t par, uint32_t n);
void vtxm_note_par_remove(TXRecord* rec, uint16_t par);
void vtxm_note_clear(TXRecord* rec);
// For the character offset queries: what the change callback's paragraph
// starts already know of locked record `rec`, counting only what they lack
// and allocating nothing.  Each gives false for an object without a
// callback (the caller counts for itself).  The text's characters, while
// its text is the one last told; the character offset of paragraph `par`;
// the paragraph holding character `off` (the break after a paragraph counts
// with it, an offset past the end is in the last) and its start.
bool vtxm_known_chars(TXRecord* rec, uint32_t* total);
bool vtxm_par_chars_start(TXRecord* rec, uint16_t par, uint32_t* chars);
bool vtxm_par_at_char(TXRecord* rec, uint32_t off, uint16_t* par, uint32_t* chars);

#endif  // VTXM_CHANGE_H
