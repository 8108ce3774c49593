#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test.
#
# Two processors do the work, so steps that leave one idle run side by side: the rest of the
# packages install while the Linux build runs; the packages build (niced) beside the unit and
# end-to-end tests, which mostly wait; the Yama and hidraw VMs (one emulated processor each)
# run together; the 32-bit VM (the longest step) starts as soon as the packages exist and runs
# beside every step after them. The Windows tests run the zips' own programs
# (tools/package.sh --with-test-programs builds them with their test programs): one build of
# each. Each step's wall time is printed when it ends, and all of them in a table at the end
# (also when a step fails).
set -euo pipefail
cd "$(dirname "$0")/.."
cores=$(nproc)
# Compiled once, what several builds share (the checkout copies' builds; all of them on a rerun).
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR=$PWD \
  CCACHE_NOHASHDIR=1
LOGS=build/test-all
mkdir -p "$LOGS"
rm -f "$LOGS"/*.log "$LOGS"/*.time

# --- Timing -----------------------------------------------------------------------------------
RUN_START=$SECONDS
TIMES=()  # "seconds|name" of each foreground step, in order

duration() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# step NAME FUNCTION [ARGS...]: runs FUNCTION in the foreground and records its wall time.
STEP_NAME="" STEP_START=0  # the step under way, for the table when it fails
step() {
  STEP_NAME=$1 STEP_START=$SECONDS
  printf '\n=== %s\n' "$STEP_NAME"
  "${@:2}"
  TIMES+=("$((SECONDS - STEP_START))|$STEP_NAME")
  printf -- '--- %s: %s\n' "$STEP_NAME" "$(duration $((SECONDS - STEP_START)))"
  STEP_NAME=""
}

# --- Background jobs --------------------------------------------------------------------------
declare -A JOB_PID=() JOB_NAME=()
JOB_ORDER=() JOB_STATUS=0

# start_job ID NAME FUNCTION [ARGS...]: runs FUNCTION in the background, its output in
# $LOGS/ID.log and its wall time in $LOGS/ID.time.
start_job() {
  local id=$1 name=$2
  printf '\n=== %s (in the background: %s)\n' "$name" "$LOGS/$id.log"
  (
    start=$SECONDS
    status=0
    "${@:3}" >"$LOGS/$id.log" 2>&1 </dev/null || status=$?
    echo "$((SECONDS - start))" >"$LOGS/$id.time"
    exit "$status"
  ) &
  JOB_PID[$id]=$!
  JOB_NAME[$id]=$name
  JOB_ORDER+=("$id")
}

# await_job ID [ALLOWED-STATUS]: waits for the job and sets JOB_STATUS; any other non-zero
# status fails the run with the tail of the job's log.
await_job() {
  local id=$1 allowed=${2:-0} start=$SECONDS
  JOB_STATUS=0
  wait "${JOB_PID[$id]}" || JOB_STATUS=$?
  unset "JOB_PID[$id]"
  printf -- '--- %s: %s in the background (waited %s), status %d\n' "${JOB_NAME[$id]}" \
    "$(duration "$(cat "$LOGS/$id.time" 2>/dev/null || echo 0)")" "$(duration $((SECONDS - start)))" \
    "$JOB_STATUS"
  if ((JOB_STATUS != 0 && JOB_STATUS != allowed)); then
    echo "FAILED: ${JOB_NAME[$id]} (exit $JOB_STATUS); the end of $LOGS/$id.log:"
    tail -n 60 "$LOGS/$id.log"
    exit 1
  fi
}

# The process PID and all below it, parents first. (The VMs run qemu under timeout(1), which
# takes a process group of its own: a job's group would not reach it.)
process_tree() {
  local child
  echo "$1"
  for child in $(pgrep -P "$1"); do process_tree "$child"; done
}

# stop_job ID: ends a job that is still running, with everything it started.
stop_job() {
  local pids
  mapfile -t pids < <(process_tree "${JOB_PID[$1]}")
  kill -STOP "${pids[@]}" 2>/dev/null || true
  kill -TERM "${pids[@]}" 2>/dev/null || true
  kill -CONT "${pids[@]}" 2>/dev/null || true
}

summary() {
  local entry id
  printf '\n=== Wall time of each step\n'
  for entry in "${TIMES[@]}"; do printf '%9s  %s\n' "$(duration "${entry%%|*}")" "${entry#*|}"; done
  [[ -z $STEP_NAME ]] ||
    printf '%9s  %s (FAILED or stopped)\n' "$(duration $((SECONDS - STEP_START)))" "$STEP_NAME"
  for id in "${JOB_ORDER[@]}"; do
    if [[ -f $LOGS/$id.time ]]; then
      printf '%9s  %s (background)\n' "$(duration "$(cat "$LOGS/$id.time")")" "${JOB_NAME[$id]}"
    else
      printf '%9s  %s (background, stopped unfinished)\n' - "${JOB_NAME[$id]}"
    fi
  done
  printf '%9s  total\n' "$(duration $((SECONDS - RUN_START)))"
}

# On any end: no job left running, and the table.
finish() {
  local status=$? id
  for id in "${!JOB_PID[@]}"; do stop_job "$id"; done
  wait 2>/dev/null || true
  summary
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM

# --- Steps ------------------------------------------------------------------------------------
install_build_packages() { tools/install-deps.sh build; }

# The rest of the packages (Wine, chromium, qemu, lintian...) and the VMs' kernel package.
# A kernel that cannot be fetched is not a failure here: the VM steps say why they skip.
install_test_packages() {
  tools/install-deps.sh test || return
  tests/drivers/debian-vm.sh kernel || echo "the VMs' kernel was not fetched (see the VM steps)"
}

check_formatting() {
  git ls-files -z '*.cpp' '*.hpp' '*.c' ':!render/font_data_tiny5.cpp' |
    xargs -0 clang-format --dry-run --Werror
}

# The Windows tests run the packages' builds (make_packages).
build_linux() {
  cmake --preset default -DQVO_BUILD_TESTS=ON -DQVO_BUILD_BENCH=ON \
    -DQVO_MINGW_X86_64_DIR="$PWD/build/package/win64" -DQVO_MINGW_I686_DIR="$PWD/build/package/win32" \
    >/dev/null
  cmake --build --preset default -j "$cores"
}

unit_and_e2e_tests() { ctest --preset default -j "$cores" -LE "long|checkout|wine" --no-tests=error; }

checkout_copies() { ctest --preset default -L checkout --no-tests=error --output-on-failure; }

# Not in namespaces of its own: the VM's processes and its network-less machine are its own.
yama_vm() { tests/drivers/yama-vm-check.sh build/default; }
hidraw_vm() { tests/drivers/hidraw-vm-check.sh build/default; }

# Side by side: each VM keeps one emulated processor busy, and the two share only the kernel
# package (fetched under a lock).
yama_and_hidraw_vms() {
  start_job yama "The game started through the applet under Yama (ptrace_scope=1) in a qemu VM" yama_vm
  start_job hidraw "The LCD through hidraw beside the kernel's hid-lg-g15 (uhid keyboards) in a qemu VM" \
    hidraw_vm
  await_job yama
  tail -1 "$LOGS/yama.log"
  await_job hidraw
  tail -1 "$LOGS/hidraw.log"
}

asan_unit_tests() {
  cmake --preset asan >/dev/null
  cmake --build --preset asan -j "$cores" --target qvo_unit_tests qvo_linux_platform_tests \
    qvo_linux_private_file_tests
  ctest --preset asan -L unit -j "$cores" --no-tests=error
}

# The .deb and the zips, and the zips' builds with the programs their Wine tests start. At the
# lowest priority, so that a test beside them that wakes takes the processor first.
make_packages() { nice -n 19 tools/package.sh --with-test-programs; }

deb_test() { tests/package/deb-test.sh dist/qvo-lcd_*_amd64.deb; }

# 77: every check that ran passed, but the 32-bit program could not be run here.
zip_test() {
  local status=0
  tests/package/zip-test.sh dist/qvo-lcd-*-win32.zip dist/qvo-lcd-*-win64.zip \
    dist/qvo-lcd_*_amd64.deb build/package/zip-test || status=$?
  case $status in
    0) ;;
    77) skipped_32bit=yes ;;
    *) return "$status" ;;
  esac
}

# One case after the other: the LCD window's pace is measured. Where this kernel cannot run
# 32-bit programs the wine32 cases skip; the 32-bit VM runs them.
windows_tests() { ctest --preset default -L wine --no-tests=error; }

# The wine32 suites build their Windows helpers and make their Linux reference pages before
# they find that this kernel runs no 32-bit code and skip: the VM finds them made instead of
# compiling them under software emulation.
prepare_wine32_files() { ctest --preset default -L wine32 --no-tests=error; }

# This kernel runs no 32-bit programs: they run in a VM with Debian's kernel instead (software
# emulation; each wine32 suite starts its Wine server anew). Its writes (Wine prefixes among
# them) stay in its memory, hence 8 GiB. 77: no VM could be started, nothing ran.
ia32_vm() {
  tests/support/ia32-vm-test.sh build/ia32-vm || return
  tests/drivers/ia32-vm.sh --work build/ia32-vm --memory 8192 --timeout 5400 -- \
    tests/drivers/test-32bit.sh
}

# Beside a build: it compiles little, on one processor, so the 32-bit VM keeps the other.
fuzz() { CMAKE_BUILD_PARALLEL_LEVEL=1 tests/drivers/fuzz.sh 20000; }

# Times differ fourfold between machines of one kind: they are shown, not gated. The gate is
# the page's instruction count under callgrind, which does not depend on the machine.
benchmark() {
  build/default/bench/qvo_bench --benchmark_filter=DrawAndConvert --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_time_unit=us
  bench/page-instructions.sh build/default
}

# --- The run ----------------------------------------------------------------------------------
step "Packages the build needs" install_build_packages
# The rest install while the build keeps both processors busy (downloads and dpkg, mostly I/O).
start_job packages "The test packages and the VMs' kernel" install_test_packages
step "Formatting (.clang-format)" check_formatting
step "Linux build (default preset)" build_linux
await_job packages

# The unit and end-to-end tests mostly wait (about a third of one processor, measured), so the
# packages build beside them. The 32-bit VM, at normal priority, waits for the tests: beside it
# a test's stop signal once came later than its deadline.
start_job packages-built \
  "Packages: the .deb and both zips, whose Windows builds the Wine tests run (tools/package.sh)" \
  make_packages
step "Unit and end-to-end tests" unit_and_e2e_tests
step "Waiting for the packages" await_job packages-built

# From here on the 32-bit VM runs beside every step. It needs the builds and dist/ only, and
# writes nothing outside its memory but its logs.
skipped_32bit=""
probe_status=0
tests/windows/probe-32bit.sh || probe_status=$?
case $probe_status in
  0) ;;
  77)
    step "The wine32 suites' helpers and reference pages, made here (the suites skip)" \
      prepare_wine32_files
    start_job ia32 "The 32-bit tests in a qemu VM whose kernel runs 32-bit programs" ia32_vm
    ;;
  *) exit "$probe_status" ;;
esac

step "Copies of the checkout under /tmp and in a folder with a space, built and tested" checkout_copies
step "The Yama and hidraw VMs, side by side" yama_and_hidraw_vms
step "Unit tests under AddressSanitizer + UndefinedBehaviorSanitizer" asan_unit_tests
step "The .deb: lintian, install and purge" deb_test
step "The zips' contents and programs" zip_test
step "Windows tests (web view included): x86_64 under wine64, i686 under wine32" windows_tests
step "Fuzzing the pages (short run; tests/drivers/fuzz.sh runs 10^6 inputs)" fuzz
step "Benchmark: draw and convert one stats page" benchmark

if [[ -n ${JOB_PID[ia32]:-} ]]; then
  printf '\n=== Waiting for the 32-bit VM\n'
  await_job ia32 77
  tail -n 40 "$LOGS/ia32.log"
  if ((JOB_STATUS == 0)); then skipped_32bit=""; else skipped_32bit=yes; fi
fi

echo
if [[ -n $skipped_32bit ]]; then
  echo "Every test that ran passed, but the 32-bit Windows tests were SKIPPED:"
  echo "this kernel cannot run 32-bit programs, and no VM could be started to run them"
  echo "(see the package and Windows tests and the VM step above)."
else
  echo "All tests passed."
fi
