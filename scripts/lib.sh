# Sourced by the scripts: what a missing tool means, and steps run quietly.
#
# A check whose tool is missing fails under CI (CI=true, as .ci/run runs), for
# a CI run must not pass without checking. On a developer's machine it is
# skipped instead: the script says so and ends with status 77, and when
# scripts/test.sh runs it (SKIPPED_FILE set), the check's name and reason are
# noted there for the one closing "skipped:" line.

# skip_part SCRIPT CHECK REASON HINT: a part of the script's check is left
# out for a missing tool, and the script goes on; under CI it fails instead.
skip_part() {
  local script=$1 check=$2 reason=$3 hint=$4
  if [ "${CI:-}" = true ]; then
    echo "$script: FAILED: $reason ($hint); CI does not skip $check"
    exit 1
  fi
  echo "$script: $check NOT checked: $reason ($hint)"
  [ -z "${SKIPPED_FILE:-}" ] || echo "$check ($reason)" >>"$SKIPPED_FILE"
}

# missing_tool SCRIPT CHECK REASON HINT: the whole check is skipped (status
# 77), e.g.   missing_tool fuzz fuzzers "no clang" "apt-get install clang"
missing_tool() {
  skip_part "$@"
  exit 77
}

# quietly LOG COMMAND...: runs the command with all its output in LOG. When it
# fails, shows the whole log and the command, and returns its status.
quietly() {
  local log=$1 status=0
  shift
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$log"
    echo "-- FAILED (status $status): $*"
  fi
  return "$status"
}

# show_warnings LOG: prints the compiler's warnings of a build that passed
# (with the lines that belong to each), so that they are never hidden.
show_warnings() {
  if grep -q 'warning:' "$1"; then
    echo "-- the build passed with compiler warnings:"
    grep -v '^\[[0-9]*/[0-9]*\] ' "$1"
  fi
}

# ci_flags: the CMake flags that CI adds to every build: warnings are errors.
ci_flags() {
  if [ "${CI:-}" = true ]; then echo -DWERROR=ON; else echo -DWERROR=OFF; fi
}

# generator DIR: "-G Ninja" for a new build directory when ninja is there
# (an existing one keeps the generator it was made with).
generator() {
  if [ ! -e "$1/CMakeCache.txt" ] && command -v ninja >/dev/null; then echo "-G Ninja"; fi
}

# build_jobs: parallel build and test jobs, at most 8 on a shared machine (JOBS overrides).
build_jobs() {
  local n
  n=$(nproc 2>/dev/null || echo 2)
  [ "$n" -le 8 ] || n=8
  echo "${JOBS:-$n}"
}
