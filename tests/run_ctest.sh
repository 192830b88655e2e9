#!/bin/sh
# Runs ctest in a build directory and then names every skipped test with the
# reason it gave (a line "SKIPPED: ..." in its output), which ctest's own
# summary leaves out.  The exit status is ctest's.
#   run_ctest.sh <build dir> [ctest arguments...]
cd "$1" || exit 1
shift
ctest --output-on-failure "$@"
status=$?
log=Testing/Temporary/LastTest.log
if [ -f "$log" ]; then
  awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
    /^SKIPPED: / { sub(/^SKIPPED: /, ""); print "skipped " name ": " $0 }' "$log"
fi
exit $status
