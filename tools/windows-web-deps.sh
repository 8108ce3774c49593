#!/usr/bin/env bash
# Builds the Windows web view's libraries from Debian's own source packages, static, for one
# mingw-w64 target: libmicrohttpd (HTTPS off, the toolchain's posix threads) and libspng (against Debian's
# mingw-w64 zlib). Installs headers, libraries and their licence texts under PREFIX.
# Usage: tools/windows-web-deps.sh TRIPLE PREFIX WORKDIR   (e.g. x86_64-w64-mingw32)
# Needs: a deb-src entry for Debian's archive (tools/install-deps.sh package adds one),
# dpkg-dev, libz-mingw-w64-dev and the mingw-w64 compilers (posix thread model).
set -euo pipefail

triple=$1 prefix=$2 work=$3
cc=$triple-gcc-posix
ar=$triple-ar
jobs=${QVO_DEPS_JOBS:-2}
# As cmake/mingw-i686.cmake builds the program: SSE arithmetic (libspng's x86 code also needs
# SSE2 for the compiler's intrinsics headers).
cflags="-O2"
[[ $triple == i686-* ]] && cflags="$cflags -mfpmath=sse -msse2"

rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix/include" "$prefix/lib" "$prefix/licenses"
work=$(cd "$work" && pwd) prefix=$(cd "$prefix" && pwd)

# Debian's sources with Debian's patches applied (apt-get source unpacks them).
fetch() {
  local package=$1
  (cd "$work" && apt-get source -q "$package" >"$work/$package-fetch.log" 2>&1) || {
    cat "$work/$package-fetch.log" >&2
    echo "windows-web-deps: apt-get source $package failed (is there a deb-src entry?" \
      "tools/install-deps.sh package adds one)" >&2
    exit 1
  }
  find "$work" -maxdepth 1 -mindepth 1 -type d -name "$package-*" | head -n 1
}

build_microhttpd() {
  local source
  source=$(fetch libmicrohttpd)
  mkdir -p "$work/microhttpd-build"
  (
    cd "$work/microhttpd-build"
    "$source/configure" --host="$triple" --prefix="$prefix" CC="$cc" CFLAGS="$cflags" \
      --enable-static --disable-shared --disable-https --without-gnutls \
      --with-threads=posix --disable-doc --disable-examples --disable-curl \
      --disable-postprocessor --disable-dauth --disable-httpupgrade --disable-nls \
      >configure.log 2>&1 || { tail -n 40 configure.log >&2; exit 1; }
    make -C src/microhttpd -j"$jobs" install >make.log 2>&1 || { tail -n 40 make.log >&2; exit 1; }
    make -C src/include install >>make.log 2>&1
  )
  cp "$source/COPYING" "$prefix/licenses/libmicrohttpd-COPYING.txt"
}

# One source file: compiled as Debian's build does, without its test and example programs.
build_spng() {
  local source
  source=$(fetch libspng)
  # shellcheck disable=SC2086
  "$cc" $cflags -DSPNG_STATIC -I"/usr/$triple/include" -c "$source/spng/spng.c" \
    -o "$work/spng.o"
  "$ar" rcs "$prefix/lib/libspng.a" "$work/spng.o"
  cp "$source/spng/spng.h" "$prefix/include/"
  cp "$source/LICENSE" "$prefix/licenses/libspng-LICENSE.txt"
}

copy_zlib_licence() {
  local copyright=/usr/share/doc/libz-mingw-w64-dev/copyright
  [[ -r $copyright ]] || copyright=/usr/share/doc/libz-mingw-w64/copyright
  cp "$copyright" "$prefix/licenses/zlib-copyright.txt"
}

build_microhttpd
build_spng
copy_zlib_licence
echo "windows-web-deps: $triple built into $prefix"
