// Fuzz driver shared by the fuzz targets and their corpus replay: decodes an
// input into a sequence of operations on the library (exports with valid and
// invalid handles, events of every type, clipboard, font and width changes,
// injected allocation failures), runs them, and after each one checks the
// library's invariants (fuzz_check.h) and compares its text with a plain
// model of the paragraphs.
#ifndef FUZZ_DRIVER_H
#define FUZZ_DRIVER_H

#include <cstddef>
#include <cstdint>
#include <string>

// Runs one input.  Gives an empty string when every check held, otherwise a
// description of the first failed check, with the index of the operation.
// `native` selects native-window handles and events; it must match the mode
// the process runs in.  Everything the input made is destroyed again.
std::string fuzz_run(const uint8_t* data, size_t size, bool native);

// Undo history of the objects of a run: 0 off, 1 on, 2 (the default, what
// the fuzz entries see) on for inputs of odd length.
void fuzz_set_undo(int mode);

// The fuzz entries run fuzz_run and, by default, abort on a failed check so
// that libFuzzer keeps the input.  The corpus replay turns that off and reads
// the failure instead.
void fuzz_set_abort(bool on);
bool fuzz_abort_enabled();
void fuzz_set_last_failure(const std::string& what);
const std::string& fuzz_last_failure();

#endif  // FUZZ_DRIVER_H
