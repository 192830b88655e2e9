// Edits asked for inside an edit of the same object.
//
// An edit runs in steps (a deletion across paragraphs removes, joins and
// re-wraps; a typed key deletes the selection, inserts, re-wraps, moves the
// insertion point) and the host's code runs between them: its scroll
// callback, a paint pass, a control notification.  An edit of the same
// object asked for there would land between the steps, on a text that is
// neither the old one nor the new one.  Instead it waits in a queue, with
// copies of its arguments, and is carried out once the outer edit is whole,
// so the text ends as if the host had asked for it after the outer edit.
// The outer edit keeps every notification it sends, each at its own step.
//
// The queue lives in a module block of its own, made by the first edit that
// has to wait; entries are plain blocks, freed once run.  Entries are run in
// the order asked, each as soon as no edit of its object is under way; one
// drain at a time walks the queue (an edit that ends while a drain runs an
// entry leaves its own entries to that drain), so a host that keeps editing
// from its callbacks is served in a loop, never in a deeper and deeper nest.
#include <cstring>

#include "vtx.h"
#include "vtxc.h"

namespace {

struct DeferQueue {
  TXDeferred* head;
  TXDeferred* tail;
  uint16_t draining;
};

void free_queue(void* block) {
  DeferQueue* q = static_cast<DeferQueue*>(block);
  if (q == nullptr) return;
  for (TXDeferred* d = q->head; d != nullptr;) {
    TXDeferred* next = d->next;
    nuqv_mem_free(d);
    d = next;
  }
  q->head = q->tail = nullptr;
}

NuqStaticDesc queue_desc = {sizeof(DeferQueue), nullptr, free_queue, nullptr};

// The queue if it was ever made; lookups never make it.
DeferQueue* queue() {
  return static_cast<DeferQueue*>(queue_desc.block);
}

// Takes `d` out of the queue; `prev` is the entry before it (0: the head).
void unlink(DeferQueue* q, TXDeferred* prev, TXDeferred* d) {
  if (prev != nullptr)
    prev->next = d->next;
  else
    q->head = d->next;
  if (q->tail == d) q->tail = prev;
  d->next = nullptr;
}

}  // namespace

bool vtxc_in_edit(int32_t id) {
  TXModuleState* s = vtx_state();
  if (id < 1 || id > s->slot_count) return false;
  // An edit holds its record locked throughout, so a record that is not
  // locked is in no edit; the table's pointer is the record then.
  TXSlot* slots = vtxc_open_table();
  bool editing =
      slots != nullptr && slots[id].rec != nullptr && (slots[id].rec->state & TXS_EDITING) != 0;
  vtxc_close_table();
  return editing;
}

void vtxc_begin_edit(TXRecord* rec) {
  rec->state |= TXS_EDITING;
}

void vtxc_end_edit(TXRecord* rec) {
  rec->state &= static_cast<uint16_t>(~TXS_EDITING);
}

uint16_t vtxc_defer(int32_t id, TXDeferredRun run, uint32_t win, const uint16_t* args, int nargs,
                    const void* data, uint32_t size) {
  DeferQueue* q = static_cast<DeferQueue*>(nuqk_static_get_ptr(&queue_desc));
  TXDeferred* d =
      q != nullptr ? static_cast<TXDeferred*>(nuqv_mem_zalloc(sizeof(TXDeferred) + size)) : nullptr;
  if (d == nullptr) {
    // Nothing was queued and nothing changed: the edit fails as one that
    // runs out of memory does.
    TX_REPORT(0, 2, TXE_NO_MEMORY, VTXC_MODULE);
    return 0;
  }
  d->run = run;
  d->id = id;
  d->win = win;
  for (int i = 0; i < nargs && i < 6; ++i) d->args[i] = args[i];
  d->size = size;
  if (size > 0) std::memcpy(d + 1, data, size);
  if (q->tail != nullptr)
    q->tail->next = d;
  else
    q->head = d;
  q->tail = d;
  return 1;
}

void vtxc_run_deferred() {
  DeferQueue* q = queue();
  if (q == nullptr || q->head == nullptr || q->draining) return;
  q->draining = 1;
  for (;;) {
    // The first entry whose object is in no edit; an entry of an object that
    // is gone or going (its window destroyed) is dropped.
    TXDeferred* prev = nullptr;
    TXDeferred* d = q->head;
    while (d != nullptr && vtxc_in_edit(d->id)) {
      prev = d;
      d = d->next;
    }
    if (d == nullptr) break;
    unlink(q, prev, d);
    d->run(d, vtxc_is_valid(d->id) && !vtxc_is_going(d->id));
    nuqv_mem_free(d);
  }
  q->draining = 0;
}

void vtxc_forget_deferred(int32_t id) {
  DeferQueue* q = queue();
  if (q == nullptr) return;
  TXDeferred* prev = nullptr;
  for (TXDeferred* d = q->head; d != nullptr;) {
    TXDeferred* next = d->next;
    if (d->id == id) {
      unlink(q, prev, d);
      d->run(d, false);
      nuqv_mem_free(d);
    } else {
      prev = d;
    }
    d = next;
  }
}
