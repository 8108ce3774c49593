#!/usr/bin/env bash
# Makes what players download, into dist/:
#   qvo-lcd_<version>_amd64.deb, qvo-lcd-<version>-win32.zip, qvo-lcd-<version>-win64.zip
# Each is built in a folder of its own under build/package/ (Release, no tests), so a
# developer's build folders play no part. The version is the project's VERSION in
# CMakeLists.txt.
#
#   tools/package.sh [--with-test-programs]
#
# --with-test-programs: the Windows builds also build the programs their Wine tests start, and
# every build stops at a warning, as the presets do. tools/test-all.sh runs the Windows tests
# on these builds, so what they test is the very program in the zips.
set -euo pipefail
cd "$(dirname "$0")/.."
# A player's build: warnings do not stop it (also where a tested build was made before).
werror=OFF windows_targets=qvo-lcd
case ${1:-} in
  "") ;;
  --with-test-programs) werror=ON windows_targets=all ;;
  *) echo "usage: $0 [--with-test-programs]" >&2; exit 2 ;;
esac
tools/install-deps.sh package
SOURCE=$PWD
DIST=$SOURCE/dist
jobs=$(nproc)

# The package's dates (changelog, man page) from the last commit: the same files each time.
if [[ -z ${SOURCE_DATE_EPOCH:-} ]] && commit_time=$(git log -1 --format=%ct 2>/dev/null); then
  export SOURCE_DATE_EPOCH=$commit_time
fi

# build_package NAME PACKAGE-FILE TARGET CMAKE-ARGUMENTS...: configure, build TARGET (one
# target, or "all"), cpack, copy to dist/. In PACKAGE-FILE, VERSION stands for the
# project's version.
build_package() {
  local build=$SOURCE/build/package/$1 file targets=()
  [[ $3 == all ]] || targets=(--target "$3")
  cmake -S "$SOURCE" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQVO_BUILD_TESTS=OFF -DQVO_BUILD_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
    -DQVO_WERROR="$werror" "${@:4}" >/dev/null
  file=${2//VERSION/$(project_version "$build")}
  printf '\n=== %s\n' "$file"
  cmake --build "$build" -j "$jobs" "${targets[@]}"
  rm -rf "$build/cpack"
  (cd "$build" && cpack --config CPackConfig.cmake -B "$build/cpack" >/dev/null)
  [[ -f $build/cpack/$file ]] || { echo "package.sh: cpack made no $file" >&2; exit 1; }
  cp "$build/cpack/$file" "$DIST/"
}

# Debian's hardening flags (stack protector, fortify, relro, bindnow), as a Debian build has.
debian_flags() {
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  local cppflags
  cppflags=$(dpkg-buildflags --get CPPFLAGS)
  echo "-DCMAKE_C_FLAGS=$cppflags $(dpkg-buildflags --get CFLAGS)"
  echo "-DCMAKE_CXX_FLAGS=$cppflags $(dpkg-buildflags --get CXXFLAGS)"
  echo "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
}

project_version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"; }

mkdir -p "$DIST"
rm -f "$DIST"/qvo-lcd_*.deb "$DIST"/qvo-lcd-*-win32.zip "$DIST"/qvo-lcd-*-win64.zip

mapfile -t linux_flags < <(debian_flags)
build_package linux qvo-lcd_VERSION_amd64.deb qvo-lcd -DCMAKE_INSTALL_PREFIX=/usr "${linux_flags[@]}"
build_package win32 qvo-lcd-VERSION-win32.zip "$windows_targets" \
  -DCMAKE_TOOLCHAIN_FILE="$SOURCE/cmake/mingw-i686.cmake"
build_package win64 qvo-lcd-VERSION-win64.zip "$windows_targets" \
  -DCMAKE_TOOLCHAIN_FILE="$SOURCE/cmake/mingw-x86_64.cmake"

printf '\n'
(cd "$DIST" && sha256sum qvo-lcd_*_amd64.deb qvo-lcd-*-win32.zip qvo-lcd-*-win64.zip)
