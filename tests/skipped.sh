#!/bin/sh
# Says why each skipped test was skipped, from CTest's JUnit report (ctest
# --output-junit FILE): CTest itself lists them only as "(Skipped)". The
# reason is the message of GTEST_SKIP(), or else the last line the test
# printed (the scripts' "...: skipped" lines).
#
#   tests/skipped.sh build/test/junit.xml
set -u
report=${1:?usage: skipped.sh JUNIT_REPORT}
[ -f "$report" ] || exit 0
awk '
  function unescape(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
    gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s)
    return s
  }
  function report() {
    if (skipped) print "skipped: " name ": " (reason != "" ? reason : last)
  }
  /<testcase / {
    name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
    name = unescape(name); skipped = 0; reason = ""; last = ""; after_skip = 0; out = 0
    next
  }
  /<skipped / { skipped = 1; next }
  /<system-out>/ { out = 1; sub(/.*<system-out>/, "") }
  /<\/testcase>/ { report(); skipped = 0; out = 0; next }
  out {
    line = $0; sub(/<\/system-out>.*/, "", line); line = unescape(line)
    if (after_skip && reason == "") reason = line
    after_skip = line ~ /: Skipped$/
    if (line != "") last = line
    if ($0 ~ /<\/system-out>/) out = 0
  }
' "$report"
