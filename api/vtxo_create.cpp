// Object-layer creation and destruction in virtual-object mode.
#include "vtxc.h"
#include "vtxc_dispatch.h"
#include "vtxo.h"
#include "vtxo_frame.h"
#include "vtxv.h"

int32_t vtxo_create(uint32_t win, const NuqRect* rect, uint16_t attrs, uint32_t font,
                    int32_t margin, uint16_t limit) {
  NuqRect copy{};
  if (rect != nullptr) copy = *rect;
  int32_t id =
      vtxc_create(win, rect != nullptr ? &copy : nullptr, attrs, font, margin, limit, 0, 0);
  vtxv_end_drawing();
  return id;
}

uint32_t vtxo_create_from_def(const NuqCtlDef* def, uint32_t win, int32_t data,
                              const TXDefMaker& maker) {
  if (def == nullptr) {
    TX_REPORT(0, 3, TXE_INTERNAL, VTXO_MODULE);
    return 0;
  }
  NuqRect rect = def->rect;
  nuqk_rect_to_pixels(&rect, def->units);
  // The 16-bit signed fields are widened with their sign: a negative margin
  // becomes 0 in creation and a control id of -1 stays -1.
  uint32_t tx = maker.create(win, &rect, def->attrs, def->font, def->margin,
                             static_cast<uint16_t>(def->limit), def->cid, data);
  if (tx != 0 && def->text != nullptr && nuqv_str_get_byte_count(def->text) != 0)
    maker.add_par(tx, 0xFFFF, def->text);
  vtxv_end_drawing();
  return tx;
}

int32_t vtxo_create_def(const NuqCtlDef* def, uint32_t win, int32_t data) {
  static const TXDefMaker kVirtual = {
      [](uint32_t w, const NuqRect* r, uint16_t attrs, uint32_t font, int32_t margin,
         uint16_t limit, int32_t cid, int32_t d) {
        return static_cast<uint32_t>(vtxc_create(w, r, attrs, font, margin, limit, cid, d));
      },
      [](uint32_t tx, uint16_t par, const char* text) {
        return vtxo_add_par(static_cast<int32_t>(tx), par, text);
      }};
  return static_cast<int32_t>(vtxo_create_from_def(def, win, data, kVirtual));
}

uint16_t vtxo_destroy(int32_t id) {
  TXRecord* rec = FRAME_LOCK(id);
  if (rec == nullptr) return 0;
  TXScrollCallback callback = rec->scroll_callback;
  FRAME_UNLOCK(id);
  // The host hears nothing of the clearing that destruction begins with.  A
  // refused destruction leaves the object alive: it gets its callback back,
  // so that it goes on telling the host about scrolling.
  vtxo_set_scroll_callback(id, nullptr);
  uint16_t result = vtxc_destroy(id);
  if (result == 0 && vtxc_is_valid(id)) vtxo_set_scroll_callback(id, callback);
  vtxv_end_drawing();
  return result;
}
