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
par-left-open ~~ model/vtxm_edit.cpp ~~   if (room == 0) {\n    vtxm_close_par(block, p);\n    return 0; ~~   if (room == 0) {\n    return 0; ~~ inserting into a full paragraph leaves it open
skipped-redraw ~~ view/vtxv_draw.cpp ~~   if (rec->state & TXS_SUSPENDED) return;\n  if (g_batch.depth > 0 ~~   if ((rec->state & TXS_SUSPENDED) || line_from == line_to) return;\n  if (g_batch.depth > 0 ~~ an edit that changes a single line does not redraw it
leaked-font ~~ native/vtxn.cpp ~~   if (temp != 0) nuqv_font_destroy(temp); ~~   (void)temp; ~~ the native font change leaks its temporary font
missing-note ~~ model/vtxm_keys.cpp ~~   if (changed && vtx_state()->virtual_mode == 0) vtxn_notify_parent(rec->win, 0, 0); ~~   (void)changed; ~~ a typed change does not notify the parent
sel-past-par ~~ model/vtxm_store.cpp ~~   if (r) keep_inside_text(rec); ~~   (void)r; ~~ removing a paragraph leaves the selection past the text
lost-join-char ~~ model/vtxm_keys.cpp ~~   uint32_t tail = p2->len - off2; ~~   uint32_t tail = p2->len > off2 ? p2->len - off2 - 1 : 0; ~~ joining two paragraphs loses the last character
undo-sel-anchor ~~ model/vtxm_undo.cpp ~~   restore_end(rec, sel[0], &rec->sel_start); ~~   restore_end(rec, sel[1], &rec->sel_start); ~~ an undo or redo puts the selection's anchor at its active end
hl-not-erased ~~ view/vtxv_draw.cpp ~~     if (!old_empty) redraw_span(rec, old_s, old_e); ~~     (void)old_empty; ~~ a selection moved elsewhere leaves the old highlight drawn
EOF
}

want=${MUTANTS:-$(faults | sed 's/ ~~ .*//' | tr '\n' ' ')}

if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "mutants.sh: $cxx not found (see tests/fuzz/README.md)" >&2
  exit 1
fi
mkdir -p "$out"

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

# Applies fault $1 to tree $2; fails when its text is not found exactly once.
apply_fault() {
  faults | grep "^$1 ~~ " | python3 -c '
import sys
name, path, old, new, _ = sys.stdin.read().rstrip("\n").split(" ~~ ")
old, new = old.replace("\\n", "\n"), new.replace("\\n", "\n")
f = sys.argv[1] + "/" + path
s = open(f).read()
if s.count(old) != 1:
    sys.exit("planted fault %s: its text occurs %d times in %s" % (name, s.count(old), path))
open(f, "w").write(s.replace(old, new))
' "$2"
}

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
    for input in "$art"/*; do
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
  { sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) (.*/\1/p' "$1/make_test.log"; [ -z "$hung" ] || echo "$hung"; } |
    sort >"$1/failing_tests"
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
