#!/usr/bin/env bash
# The fence around every reading of the profile's clock, as the built
# program has it (x86-64): the instructions of its reading functions, read
# back with objdump. The time-stamp counter's read (rdtsc, or rdtscp, which
# waits for the instructions before it) comes right after an lfence and
# right before one; the monotonic clock's call comes after an lfence and
# before one, with no jump, call or return between them, so that no path
# reaches the reading without the fence before it or leaves it without the
# fence after it.
# Usage: fence_placement_test.sh OBJDUMP PROGRAM
set -u
objdump=$1 program=$2

fail() { echo "FAIL (fence placement): $*" >&2; exit 1; }

command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
# A sanitizer's checks of a frame and its reports lie inside the reading
# functions, between their fences and the reading: the placement is that of
# the builds that ship.
if grep -qa -e __asan_init -e __tsan_init -e __msan_init "$program"; then
  echo "a sanitizer build, whose checks lie inside the readings: skipped"
  exit 77
fi
listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
"$objdump" -d --no-show-raw-insn -C "$program" >"$listing" 2>&1 || fail "$objdump failed: $(head -c 500 "$listing")"

python3 - "$listing" <<'EOF' || fail "a reading is not fenced on both sides (above)"
import re, sys

FUNCTIONS = {
    "counter": "quendrix::fenced_time_stamp_counter()",
    "scaled": "quendrix::read_time_stamp_counter(quendrix::ProfileClock const&)",
    "monotonic": "quendrix::read_fenced_monotonic_clock(quendrix::ProfileClock const&)",
}

# Each function's instructions, as (mnemonic, operands): GNU objdump and
# llvm-objdump print "<address> <name>:" before a function and
# "<address>: <mnemonic> <operands>" for each instruction.
bodies, current = {}, None
with open(sys.argv[1], encoding="utf-8", errors="replace") as listing:
    for line in listing:
        head = re.match(r"^[0-9a-f]+ <(.*)>:$", line.strip())
        if head:
            current = bodies.setdefault(head.group(1), []) if head.group(1) in FUNCTIONS.values() else None
            continue
        instruction = re.match(r"^\s*[0-9a-f]+:\s+([a-z][a-z0-9.]*)\s*(.*)$", line)
        if current is not None and instruction:
            current.append((instruction.group(1), instruction.group(2)))
        elif not line.strip():
            current = None

failures = []
for name in FUNCTIONS.values():
    if not bodies.get(name):
        failures.append(f"no instructions of {name} in the program")
if failures:
    sys.exit("\n".join(failures))

def transfers(mnemonic):
    return mnemonic.startswith(("j", "call", "ret"))

def show(body, at):
    return "; ".join(m for m, _ in body[max(0, at - 3):at + 4])

def fenced_counter(name, body):
    reads = [i for i, (m, _) in enumerate(body) if m in ("rdtsc", "rdtscp")]
    if len(reads) != 1:
        return f"{name}: {len(reads)} reads of the counter, not one"
    at = reads[0]
    before = body[at - 1][0] if at > 0 else None
    after = body[at + 1][0] if at + 1 < len(body) else None
    if body[at][0] != "rdtscp" and before != "lfence":
        return f"{name}: no lfence right before the counter's read ({show(body, at)})"
    if after != "lfence":
        return f"{name}: no lfence right after the counter's read ({show(body, at)})"
    return None

# The counter: fenced in its own function, and either inlined into the
# scaled reading the same way or called from it.
problem = fenced_counter("fenced_time_stamp_counter", bodies[FUNCTIONS["counter"]])
if problem:
    failures.append(problem)
scaled = bodies[FUNCTIONS["scaled"]]
calls = [operands for m, operands in scaled if m.startswith("call")]
if any("fenced_time_stamp_counter" in operands for operands in calls):
    if any(m in ("rdtsc", "rdtscp") for m, _ in scaled):
        failures.append("read_time_stamp_counter: reads the counter itself besides calling the fenced read")
else:
    problem = fenced_counter("read_time_stamp_counter", scaled)
    if problem:
        failures.append(problem)

# The monotonic clock: one call, an lfence before it and one after it on
# the straight path.
body = bodies[FUNCTIONS["monotonic"]]
calls = [i for i, (m, _) in enumerate(body) if m.startswith("call")]
if len(calls) != 1 or "MonotonicClock::now" not in body[calls[0]][1]:
    failures.append(f"read_fenced_monotonic_clock: not one call of MonotonicClock::now: {body}")
else:
    at = calls[0]
    fence = next((i for i in range(at - 1, -1, -1) if body[i][0] == "lfence"), None)
    if fence is None or any(transfers(m) for m, _ in body[fence + 1:at]):
        failures.append(f"read_fenced_monotonic_clock: no lfence on the path to the call ({show(body, at)})")
    fence = next((i for i in range(at + 1, len(body)) if body[i][0] == "lfence"), None)
    if fence is None or any(transfers(m) for m, _ in body[at + 1:fence]):
        failures.append(f"read_fenced_monotonic_clock: no lfence on the path from the call ({show(body, at)})")

if failures:
    sys.exit("\n".join(failures))
for name in FUNCTIONS.values():
    print(f"{name}: {'; '.join(m for m, _ in bodies[name][:8])} ...")
EOF
