#!/bin/sh
# Planted-fault check of the fuzz targets and the test suite.  Each planted
# fault is a small edit of the library that a plausible slip would make (a
# wrong line-start shift, a paragraph left open, a skipped redraw, ...).  For
# every one a scratch copy of the tree gets the edit, both fuzz targets run on
# it from the corpus for MUTANT_SECONDS (default 300), and `make test` runs
# on it.  A fault counts as caught by fuzzing only when the input that
# stopped the fuzzer passes on the unchanged tree.  Prints a table.
#
#   make mutants                          every planted fault
#   MUTANTS="leaked-font skipped-redraw" make mutants
#   MUTANT_SECONDS=60 MUTANT_JOBS=8 make mutants
#   MUTANT_TEST=0 make mutants            fuzzing only, no make test
#   MUTANT_TEST_SECONDS=600 make mutants  make test that runs longer hangs
#   sh tests/fuzz/mutants.sh --check      only: does every fault still apply?
#
# Every run first checks that each fault's text occurs exactly once in its
# file and stops, naming the faults that no longer apply, when one does not:
# a table of faults that plant nothing says nothing.  `--check` does only
# that (in seconds; `make test` runs it, so an edit of the library that moves
# a fault's text away fails there until the table follows it).
#
# Scratch trees go to build/mutants/<fault>/ (MUTANT_DIR; kept for reading); the table
# is also written to build/mutants/table.md.
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
out=${MUTANT_DIR:-$root/build/mutants}
seconds=${MUTANT_SECONDS:-300}
jobs=${MUTANT_JOBS:-4}
run_tests=${MUTANT_TEST:-1}
build_jobs=${MUTANT_BUILD_JOBS:-3}
test_seconds=${MUTANT_TEST_SECONDS:-600}
cc=${FUZZ_CC:-clang}
cxx=${FUZZ_CXX:-clang++}

# name ~~ file ~~ text to replace (exactly once) ~~ replacement ~~ what it does
# ('\n' in the texts stands for a line break).
faults() {
  cat <<'EOF'
line-start-shift ~~ model/vtxm_edit.cpp ~~ for (uint32_t k = line + 1; k < count && k < p->line_cap; ++k) p->starts[k] += n; ~~ for (uint32_t k = line + 1; k + 1 < count && k < p->line_cap; ++k) p->starts[k] += n; ~~ an insertion leaves the last line's start unshifted
par-left-open ~~ model/vtxm_edit.cpp ~~   if (room == 0) {\n    vtxm_close_par(block, p);\n    return TX_INS_NONE; ~~   if (room == 0) {\n    return TX_INS_NONE; ~~ inserting into a full paragraph leaves it open
skipped-redraw ~~ view/vtxv_draw.cpp ~~   if (rec->state & TXS_SUSPENDED) {\n    if (keep) g_mark.rec = nullptr; ~~   if ((rec->state & TXS_SUSPENDED) || line_from == line_to) {\n    if (keep) g_mark.rec = nullptr; ~~ an edit that changes a single line does not redraw it
leaked-font ~~ native/vtxn_fonts.cpp ~~   if (temp != 0) nuqv_font_destroy(temp); ~~   (void)temp; ~~ the native font change leaks its temporary font
missing-note ~~ model/vtxm_keys.cpp ~~   if (changed && vtx_native_mode()) vtxc_notify_parent(rec->win, kNoteChanged, 0); ~~   (void)changed; ~~ a typed change does not notify the parent
sel-past-par ~~ model/vtxm_store.cpp ~~   if (r) keep_inside_text(rec); ~~   (void)r; ~~ removing a paragraph leaves the selection past the text
lost-join-char ~~ model/vtxm_keys.cpp ~~   uint32_t tail = p2->len - off2; ~~   uint32_t tail = p2->len > off2 ? p2->len - off2 - 1 : 0; ~~ joining two paragraphs loses the last character
undo-sel-anchor ~~ model/vtxm_undo.cpp ~~   restore_end(rec, sel[0], &rec->sel_start); ~~   restore_end(rec, sel[1], &rec->sel_start); ~~ an undo or redo puts the selection's anchor at its active end
hl-not-erased ~~ view/vtxv_draw.cpp ~~     if (!old_empty) redraw_span(rec, old_s, old_e); ~~     (void)old_empty; ~~ a selection moved elsewhere leaves the old highlight drawn
click-no-break ~~ dispatch/vtxc_event.cpp ~~   s->mouse_tx = h;\n  vtxm_undo_break(rec); ~~   s->mouse_tx = h; ~~ a click does not end the typing run
copy-drops-byte ~~ model/vtxm_clip.cpp ~~ par == b->par ? vtxm_position_offset(p, count, b->line, b->col) : p->len; ~~ par == b->par ? vtxm_position_offset(p, count, b->line, b->col) : (p->len > 0 ? p->len - 1 : 0); ~~ Copy drops the last byte before a paragraph break
tab-no-width ~~ model/vtxm.h ~~ return x + (tab - (x & 0xFFFF) % tab) + (k - 1) * tab; ~~ return x + (tab - (x & 0xFFFF) % tab) % tab + (k - 1) * tab; ~~ a tab at a stop takes no width
undo-focus-note ~~ model/vtxm_undo.cpp ~~   if (vtx_native_mode()) vtxc_notify_parent(rec->win, kNoteChanged, 0); ~~   if (vtx_native_mode()) vtxc_notify_parent(rec->win, kNoteFocus, 0); ~~ an undo tells the parent the focus code instead of a change
word-left-skip ~~ model/vtxm_caret_keys.cpp ~~ for (uint32_t c = 0; n > 0 && c <= end; ++c) { ~~ for (uint32_t c = 1; n > 0 && c <= end; ++c) { ~~ word left skips its line's start column
hl-to-edge ~~ view/vtxv_draw.cpp ~~ d->end_col = vtxm_compare_positions(&rec->hl_end, &E) <= 0 ? rec->hl_end.col : d->n + 1; ~~ d->end_col = vtxm_compare_positions(&rec->hl_end, &E) < 0 ? rec->hl_end.col : d->n + 1; ~~ a highlight ending at a line end runs to the right edge
top-not-told ~~ model/vtxm_wrap.cpp ~~ if (d != 0 && !(rec->state & TXS_SUSPENDED))\n      vtxe_notify_scroll(rec, kScrollChanged, kScrollSame, kScrollSame); ~~ (void)d; ~~ a re-wrap above the view moves the top without a scroll callback
page-whole ~~ model/vtxm_caret_keys.cpp ~~ int32_t n = (visible < 1 ? 1 : visible) - 1; ~~ int32_t n = visible < 1 ? 1 : visible; ~~ Page Up and Page Down move a whole page
EOF
}

want=${MUTANTS:-$(faults | sed 's/ ~~ .*//' | tr '\n' ' ')}


# A copy of the tree as it stands (tracked files, uncommitted edits included).
copy_tree() {
  rm -rf "$1"
  mkdir -p "$1"
  (cd "$root" && git ls-files -z | tar --null -T - -cf -) | tar -xf - -C "$1"
}

build_fuzz() {
  cmake -S "$1" -B "$1/build/fuzz" -DCMAKE_BUILD_TYPE=Debug -DJOLTE_SANITIZE=ON -DJOLTE_FUZZ=ON \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
    >/dev/null &&
    cmake --build "$1/build/fuzz" --target fuzz_virtual fuzz_native -j"$build_jobs" >/dev/null
}

exe_of() {
  find "$1/build/fuzz" -name "fuzz_$2" -type f -perm -u+x | head -n 1
}

# Applies fault $1 to tree $2 (with $3 = check, only looks): fails when its
# file is missing or its text is not found exactly once.  Perl is part of
# every Debian system, so the check needs nothing installed.
apply_fault() {
  faults | grep "^$1 ~~ " | perl -e '
my ($root, $mode) = @ARGV;
local $/;
my $row = <STDIN>;
$row =~ s/\n$//;
my ($name, $path, $old, $new) = split / ~~ /, $row;
s/\\n/\n/g for ($old, $new);
my $f = "$root/$path";
open(my $in, "<", $f) or die "planted fault $name: $path does not exist\n";
my $s = <$in>;
close $in;
my ($n, $at) = (0, 0);
while (($at = index($s, $old, $at)) >= 0) { $n++; $at += length $old; }
die "planted fault $name: its text occurs $n times in $path\n" if $n != 1;
exit 0 if $mode eq "check";
substr($s, index($s, $old), length $old) = $new;
open(my $out, ">", $f) or die "planted fault $name: cannot write $path\n";
print $out $s;
close $out;
' "$2" "${3:-apply}"
}

# Every fault of $want must still apply to the source; names the ones that
# do not and fails.
check_all() {
  bad=""
  for name in $want; do
    if ! faults | grep -q "^$name ~~ "; then
      echo "planted fault $name: no such fault" >&2
      bad="$bad $name"
    elif ! apply_fault "$name" "$root" check; then
      bad="$bad $name"
    fi
  done
  if [ -n "$bad" ]; then
    echo "mutants.sh: these planted faults no longer apply to the source:$bad" >&2
    echo "mutants.sh: update their rows in tests/fuzz/mutants.sh" >&2
    return 1
  fi
}

if [ "${1:-}" = "--check" ]; then
  check_all
  echo "mutants.sh: all $(echo $want | wc -w) planted faults apply to the source"
  exit 0
fi
check_all || exit 1
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "mutants.sh: $cxx not found (see tests/fuzz/README.md)" >&2
  exit 1
fi
mkdir -p "$out"

# Fuzzes target $2 of tree $1 from the corpus, going on past inputs that
# fail on the unchanged tree too (faults of the tree itself, counted apart).
# Prints the seconds to the first input that fails only with the planted
# fault, or "-" when none was found; "+N base" tells of N inputs of the
# other kind.
fuzz_one() {
  dir=$1
  t=$2
  work="$dir/work/$t"
  art="$dir/art/$t"
  rm -rf "$work" "$art"
  mkdir -p "$work" "$art"
  env=""
  if [ "$t" = native ]; then env="NUQS_NATIVE=1"; fi
  : >"$art.checked"
  start=$(date +%s)
  setsid env $env "$(exe_of "$dir" "$t")" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 \
    -ignore_ooms=1 -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=4096 \
    -artifact_prefix="$art/" "$work" "$dir/tests/fuzz/corpus/$t" >"$dir/fuzz_$t.log" 2>&1 &
  pid=$!
  caught=""
  base=0
  while [ -z "$caught" ]; do
    running=1
    kill -0 "$pid" 2>/dev/null || running=0
    # Only what a fault makes counts: crashes and failed checks, leaks,
    # timeouts and out-of-memory stops (libFuzzer's slow-unit-* files are
    # slow inputs, not findings).
    for input in "$art"/crash-* "$art"/leak-* "$art"/timeout-* "$art"/oom-*; do
      [ -f "$input" ] || continue
      grep -qxF "$input" "$art.checked" && continue
      echo "$input" >>"$art.checked"
      if env $env "$(exe_of "$out/base" "$t")" -timeout=20 "$input" >/dev/null 2>&1; then
        caught="$(($(stat -c %Y "$input") - start))s"
        break
      fi
      base=$((base + 1))
    done
    [ "$running" = 1 ] || break
    [ -n "$caught" ] || sleep 2
  done
  kill -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  note=""
  if [ "$base" -gt 0 ]; then note=" +$base base"; fi
  echo "${caught:--}$note"
}

# make test in tree $1, given MUTANT_TEST_SECONDS (default 600); writes the
# names of the failing tests to $1/failing_tests ("(hung)" when it ran out of
# time).
make_test() {
  setsid sh -c "cd '$1' && make test JOBS=$build_jobs" >"$1/make_test.log" 2>&1 &
  pid=$!
  waited=0
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt "$test_seconds" ]; do
    sleep 5
    waited=$((waited + 5))
  done
  hung=""
  if kill -0 "$pid" 2>/dev/null; then
    kill -- "-$pid" 2>/dev/null || true
    hung="(hung)"
  fi
  wait "$pid" 2>/dev/null || true
  # The table's own check fails in every scratch tree (its fault is planted
  # there): it says nothing about the fault.
  { sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) (.*/\1/p' "$1/make_test.log" | grep -vx mutants_table
    [ -z "$hung" ] || echo "$hung"; } | sort >"$1/failing_tests"
}

# "caught" when make test in tree $1 fails a test that passes on the
# unchanged tree, or hangs.
test_one() {
  make_test "$1"
  new=""
  for f in $(cat "$1/failing_tests"); do
    if ! grep -qxF -- "$f" "$out/base/failing_tests"; then new="$new $f"; fi
  done
  if [ -n "$new" ]; then echo "caught:$new"; else echo "-"; fi
}

run_fault() {
  name=$1
  dir="$out/$name"
  copy_tree "$dir"
  if ! apply_fault "$name" "$dir" || ! build_fuzz "$dir"; then
    echo "$name|does not apply or build|||" >"$dir/result"
    return
  fi
  fuzz_one "$dir" virtual >"$dir/res_virtual" &
  fuzz_one "$dir" native >"$dir/res_native" &
  wait
  tests="not run"
  if [ "$run_tests" = 1 ]; then tests=$(test_one "$dir"); fi
  echo "$name|$(cat "$dir/res_virtual")|$(cat "$dir/res_native")|$tests" >"$dir/result"
}

echo "== unchanged tree: build"
copy_tree "$out/base"
build_fuzz "$out/base"
: >"$out/base/failing_tests"
if [ "$run_tests" = 1 ]; then
  make_test "$out/base"
  if [ -s "$out/base/failing_tests" ]; then
    echo "== make test fails on the unchanged tree too (not counted):" $(cat "$out/base/failing_tests")
  fi
fi

echo "== planted faults: $want (${seconds}s of fuzzing each, $jobs at a time)"
running=0
for name in $want; do
  run_fault "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait
    running=0
  fi
done
wait

table="$out/table.md"
{
  echo "| planted fault | fuzz_virtual | fuzz_native | make test | caught |"
  echo "|---|---|---|---|---|"
  for name in $want; do
    r=$(cat "$out/$name/result" 2>/dev/null || echo "$name|no result||")
    v=$(echo "$r" | cut -d'|' -f2)
    n=$(echo "$r" | cut -d'|' -f3)
    m=$(echo "$r" | cut -d'|' -f4)
    caught=no
    case "$v$n" in *[0-9]s*) caught=yes ;; esac
    case "$m" in caught*) caught=yes ;; esac
    echo "| $name | $v | $n | $m | $caught |"
  done
} >"$table"
cat "$table"
echo "(fuzzing: seconds from the corpus to the first input that fails only with the fault,"
echo " - none in ${seconds}s; +N base: inputs that fail on the unchanged tree too)"
! grep -q '| no |$' "$table"
