#!/usr/bin/env bash
# The project where a newcomer puts it: a copy of this checkout under /tmp and one in a folder
# whose name has a space are each configured and built with the default preset, as
# docs/development.md says, and run a few end-to-end tests. Their listing at build time and
# their runs go through isolated.sh, whose empty /tmp must not hide the checkout, and through
# the project's scripts and CMake test lines with the space in every path.
# Both copies are on tmpfs mounts of this test's own namespaces: nothing is left behind.
# Usage: any_checkout_folder_test.sh SOURCE_DIR SCRATCH_DIR   (SCRATCH_DIR: where the folder
#        with a space is made; it stays empty)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[[ ${QVO_ISOLATED:-} == 1 ]] || exec "$here/../support/isolated.sh" "$0" "$@"
source_dir=$(realpath "${1:?usage: $0 SOURCE_DIR SCRATCH_DIR}")
scratch=$(realpath "${2:?usage: $0 SOURCE_DIR SCRATCH_DIR}")

# Cases that list and run through isolated.sh: gtest cases found at build time, scripts given
# the programs' paths, and the g15daemon sandbox with its library folder.
tests=(
  AppletTest.OneClientShowsItsStatsWithGaugesToThePixel
  AppletTest.TwoClientsShowTheSecondAndTheFirstWhenTheSecondEnds
  terminal_preview_in_tmux
  refuses_an_lcd_the_system_cannot_serve
)
targets=(qvo_e2e_tests expected_art)
if command -v g15daemon >/dev/null; then
  tests+=(G15DaemonTest.TheLcdShowsTheAppletsPagesToThePixel)
  targets+=(qvo_g15daemon_tests)
fi

# The tracked and new files, as a clone with the working tree's changes would have them.
copy_checkout() {  # DESTINATION
  mkdir -p "$1"
  if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
      (cd "$source_dir" && tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -xf - -C "$1"
  else
    tar -C "$source_dir" --exclude=./build --exclude=./dist --exclude=node_modules -cf - . | tar -xf - -C "$1"
  fi
}

# Configures, builds and runs the cases in CHECKOUT; the tests isolate themselves anew.
build_and_test() {  # CHECKOUT
  local launcher=() log=$1/../test.log status=0 name
  command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  echo "=== $1"
  (
    cd "$1" && unset QVO_ISOLATED && export CCACHE_BASEDIR=$1 CCACHE_NOHASHDIR=1 &&
      cmake --preset default -DQVO_BUILD_TESTS=ON -DQVO_BUILD_BENCH=OFF "${launcher[@]}" &&
      cmake --build --preset default -j "$(nproc)" --target "${targets[@]}" &&
      ctest --preset default --no-tests=error -j "$(nproc)" -R "^($(IFS='|'; echo "${tests[*]}"))\$"
  ) >"$log" 2>&1 || status=$?
  grep -E 'Test +#|tests passed' "$log" || true
  ((status == 0)) || { echo "FAIL: the checkout in '$1' did not build and pass"; tail -40 "$log"; return 1; }
  for name in "${tests[@]}"; do
    grep -Eq "Test +#[0-9]+: $name \.+ +Passed" "$log" || { echo "FAIL: $name did not run in '$1'"; return 1; }
  done
}

# Under /tmp: this test's own /tmp, which the tests inside hide behind theirs.
under_tmp=$(mktemp -d /tmp/qvo-checkout.XXXXXX)
copy_checkout "$under_tmp/qvo"
build_and_test "$under_tmp/qvo"
rm -rf "$under_tmp"

with_space="$scratch/checkout with space"
mkdir -p "$with_space"
mount -t tmpfs -o mode=755 qvo_checkout "$with_space"
copy_checkout "$with_space/qvo lcd"
build_and_test "$with_space/qvo lcd"
echo "ok: checkouts under /tmp and in a folder with a space built and passed ${#tests[@]} end-to-end tests each"
