#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh test
jobs=$(nproc)

step() { printf '\n=== %s\n' "$*"; }

step "Formatting (.clang-format)"
git ls-files -z '*.cpp' '*.hpp' '*.c' ':!render/font_data_tiny5.cpp' |
  xargs -0 clang-format --dry-run --Werror

step "Linux build (default preset)"
cmake --preset default -DQVO_BUILD_TESTS=ON -DQVO_BUILD_BENCH=ON >/dev/null
cmake --build --preset default -j "$jobs"

step "Unit and end-to-end tests"
ctest --preset default -j "$jobs" -LE "long|checkout|wine" --no-tests=error

# Alone: two builds of its own would slow the tests beside it past their deadlines.
step "Copies of the checkout under /tmp and in a folder with a space, built and tested"
ctest --preset default -L checkout --no-tests=error --output-on-failure

# Not in namespaces of its own: the first run fetches the kernel package, and the VM's
# processes and its network-less machine are its own anyway.
step "The game started through the applet under Yama (ptrace_scope=1) in a qemu VM"
tests/drivers/yama-vm-check.sh build/default >build/default/yama-vm.log 2>&1 ||
  { tail -40 build/default/yama-vm.log; exit 1; }
tail -1 build/default/yama-vm.log

step "The LCD through hidraw beside the kernel's hid-lg-g15 (uhid keyboards) in a qemu VM"
tests/drivers/hidraw-vm-check.sh build/default >build/default/hidraw-vm.log 2>&1 ||
  { tail -40 build/default/hidraw-vm.log; exit 1; }
tail -1 build/default/hidraw-vm.log

step "Unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs" --target qvo_unit_tests qvo_linux_platform_tests \
  qvo_linux_private_file_tests
ctest --preset asan -L unit -j "$jobs" --no-tests=error

step "Windows builds: x86_64 (tested under wine64) and i686 (tested under wine32)"
for preset in mingw-x86_64 mingw-i686; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
file build/mingw-i686/qvo-lcd.exe build/mingw-x86_64/qvo-lcd.exe

step "Packages: the .deb and both zips (tools/package.sh); lintian, install and purge, zip contents"
tools/package.sh
tests/package/deb-test.sh dist/qvo-lcd_*_amd64.deb
# 77: every check that ran passed, but the 32-bit program could not be run here.
skipped_32bit=""
zip_status=0
tests/package/zip-test.sh dist/qvo-lcd-*-win32.zip dist/qvo-lcd-*-win64.zip dist/qvo-lcd_*_amd64.deb \
  build/package/zip-test || zip_status=$?
case $zip_status in
  0) ;;
  77) skipped_32bit=yes ;;
  *) exit "$zip_status" ;;
esac

step "Windows tests (web view included): x86_64 under wine64, i686 under wine32"
# One after the other: the LCD window's pace is measured, and each case starts Wine. Where this
# kernel cannot run 32-bit programs the wine32 cases are skipped (the probe says so).
ctest --preset default -L wine --no-tests=error
probe_status=0
tests/windows/probe-32bit.sh || probe_status=$?
case $probe_status in
  0) ;;
  77) skipped_32bit=yes ;;
  *) exit "$probe_status" ;;
esac

# This kernel runs no 32-bit programs: they run in a VM with Debian's kernel instead (software
# emulation; each wine32 suite starts Wine anew). Its writes (Wine prefixes among them) stay
# in its memory, hence 8 GiB. Only where no VM starts are they skipped.
if [[ -n $skipped_32bit ]]; then
  step "The 32-bit tests in a qemu VM whose kernel runs 32-bit programs"
  vm_status=0
  tests/support/ia32-vm-test.sh build/ia32-vm || vm_status=$?
  if ((vm_status == 0)); then
    tests/drivers/ia32-vm.sh --work build/ia32-vm --memory 8192 --timeout 5400 -- \
      tests/drivers/test-32bit.sh || vm_status=$?
  fi
  case $vm_status in
    0) skipped_32bit="" ;;
    77) ;;
    *) exit "$vm_status" ;;
  esac
fi

step "Fuzzing the pages (short run; tests/drivers/fuzz.sh runs 10^6 inputs)"
tests/drivers/fuzz.sh 20000

step "Benchmark: draw and convert one stats page"
# Times differ fourfold between machines of one kind: they are shown, not gated. The gate is
# the page's instruction count under callgrind, which does not depend on the machine.
build/default/bench/qvo_bench --benchmark_filter=DrawAndConvert --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_time_unit=us
bench/page-instructions.sh build/default

echo
if [[ -n $skipped_32bit ]]; then
  echo "Every test that ran passed, but the 32-bit Windows tests were SKIPPED:"
  echo "this kernel cannot run 32-bit programs, and no VM could be started to run them"
  echo "(see the package and Windows tests and the VM step above)."
else
  echo "All tests passed."
fi
