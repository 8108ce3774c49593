# shellcheck shell=bash
# The one way a Wine prefix of the tests is made: sourced by the zip test and the Windows scan
# benchmark, and run by the wine tests' WineSession (wine_session.cpp). prepare_prefix makes
# $WINEPREFIX once, with Wine's null display driver (Wine needs a display driver to make
# windows; the tests show none on the user's display).
# Needs WINE, WINESERVER, WINEPREFIX (with WINEARCH=win32 exported for a 32-bit prefix) and a
# die function.
prepare_prefix() {
  timeout 20 "$WINESERVER" -k 2>/dev/null
  # The LCD window's cases change the prefix's display settings for a while (the mark says
  # so): a run cut short there leaves a prefix to make again.
  [[ -f $WINEPREFIX/qvo-ready && ! -e $WINEPREFIX/qvo-window-settings ]] && return
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  # A guard against a hang only: under software emulation (tests/drivers/ia32-vm.sh) a first wineboot
  # took 58 s alone and over 180 s beside a second VM.
  WINEDLLOVERRIDES="mscoree,mshtml=" timeout 600 "$WINE" wineboot --init >/dev/null 2>&1 ||
    die "wineboot failed"
  timeout 60 "$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 ||
    die "cannot select Wine's null display driver"
  timeout 30 "$WINESERVER" -w || die "wineserver did not end after set-up"
  touch "$WINEPREFIX/qvo-ready"
}
