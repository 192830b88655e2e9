// Invariant checker and line-breaking model shared by the fuzz driver and the
// out-of-memory sweep.  It reads the library's state through the internal
// records (the handle table, edit records, paragraph blocks), locking each
// block only around the read, and states what must hold between two calls.
#ifndef FUZZ_CHECK_H
#define FUZZ_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

#include "tx_records.h"

// The break characters as the harness's references know them, space and tab
// (ASCII, so never a byte inside a multibyte sequence).  Written apart from
// the library's test of them, so that a change there shows up here.
inline bool fuzz_is_break(uint32_t c) {
  return c == ' ' || c == '\t';
}

// A snapshot of one live edit object, read between calls.
struct FuzzPar {
  std::string text;
  std::vector<uint32_t> starts;  // the first line_count entries
};
struct FuzzObject {
  int32_t id = 0;
  uint32_t win = 0;
  TXRecord rec{};  // copy of the record (pars is meaningless in the copy)
  std::vector<FuzzPar> pars;
  std::string problem;  // non-empty when the structure itself was broken
};

// Ids of the live handle-table entries, in increasing order.
std::vector<int32_t> fuzz_live_ids();

// Class objects alive, not counting the ones the native binding keeps on the
// two roots of the window tree for the life of the process (they route menu
// commands and are made once).
int cxo_live_off_roots();

// Reads object `id` (which must be live).  Structural faults found while
// reading (bad magic, a block that does not lock, a text without its NUL, a
// line-start table that is not valid) are put into `problem`.  Without
// `with_pars` only the record is read and checked (pars stays empty): for
// callers that need a field of it, since reading every paragraph of a large
// text for one field after every step would make the run quadratic.
FuzzObject fuzz_read_object(int32_t id, bool with_pars = true);

// The line starts greedy first fit gives for `text` in object `o` (its font,
// wrapping width, tab stops and word-wrap attribute).  `known` is cleared
// when the model cannot say (tab stops of width 0 with a tab in the text).
std::vector<uint32_t> fuzz_model_starts(const FuzzObject& o, const std::string& text, bool* known);

// Width in pixels of the first `end` bytes of `line`, measured from the
// line's start the way the edit object measures a line (its font, tab stops
// and character width).  `known` is cleared when the model cannot say: an
// object whose window does not exist, or tab stops of width 0 with a tab.
uint64_t fuzz_line_width(const FuzzObject& o, const std::string& line, size_t end, bool* known);

// Byte offset of a position in a snapshot paragraph; -1 when it is outside.
int64_t fuzz_offset_of(const FuzzPar& p, const TXPosition& pos);

// Checks everything that must hold between two calls for every object and
// for the module: no record or drawing context open, selection ends inside
// the text, num_lines the sum of the line counts, valid line-start tables,
// at most one active object per window.  With `layout_exact`, every
// paragraph's line starts must also equal the model's, except the paragraphs
// named in `stale` (id, paragraph index) pairs.  Gives "" or the first fault.
std::string fuzz_check_all(bool layout_exact,
                           const std::vector<std::pair<int32_t, uint16_t>>* stale = nullptr);

// Checks one snapshot's own invariants (as fuzz_check_all does per object);
// stale_pars, when given, is sorted.
std::string fuzz_check_object(const FuzzObject& o, bool layout_exact,
                              const std::vector<uint16_t>* stale_pars = nullptr);

// Movable blocks that may stay locked between calls: the paragraph held by
// line access and its table.
int fuzz_allowed_locked();

#endif  // FUZZ_CHECK_H
