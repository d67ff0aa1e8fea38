# Sourced by the program tests: lines 4 and 5 of a report, checked against
# each other. Line 4 is the exact elapsed time; line 5 must be its average
# over the 100000 timed steps, computed here on its own: the total in
# nanoseconds as a double divided by 100000, then that divided by 1000, each
# printed fixed-point (3 and 1 decimals) from the exact double, ties to even,
# as the C library's printf does.

# Prints the latency line that follows from the elapsed line $1; returns 1
# if $1 is no elapsed line.
latency_line_for() {
  local micro=$'\xC2\xB5'
  local pattern="^Total elapsed: ([0-9]+)(\.([0-9]*[1-9]))?(s|ms|${micro}s|ns)\$"
  [[ $1 =~ $pattern ]] || return 1
  local whole=${BASH_REMATCH[1]} fraction=${BASH_REMATCH[3]} unit=${BASH_REMATCH[4]} digits
  case $unit in
    s) digits=9 ;;
    ms) digits=6 ;;
    ns) digits=0 ;;
    *) digits=3 ;;
  esac
  # The text is exact: no more fraction digits than the unit has.
  [ "${#fraction}" -le "$digits" ] || return 1
  while [ "${#fraction}" -lt "$digits" ]; do fraction+=0; done
  local total=$((10#$whole * 10 ** digits + 10#${fraction:-0}))
  LC_ALL=C awk -v total="$total" 'BEGIN {
    ns = total / 100000
    printf "Average loop latency: %.3f \302\265s (%.1f ns)\n", ns / 1000, ns
  }'
}

# Checks lines 4 and 5 of the report in file $1; calls the caller's `fail`.
expect_timing_lines() {
  local elapsed latency expected
  elapsed=$(sed -n 4p "$1")
  latency=$(sed -n 5p "$1")
  expected=$(latency_line_for "$elapsed") || fail "line 4: $elapsed"
  [ "$latency" = "$expected" ] || fail "line 5 is '$latency', line 4 ('$elapsed') gives '$expected'"
}
