# Sourced by the wine scripts: prepare_prefix makes $WINEPREFIX once, with Wine's X11 display
# driver where DISPLAY names an X server (the LCD window's cases, on a virtual one) and else
# the null driver (Wine needs a display driver to make windows; most cases have no display).
# Needs WINE, WINESERVER, WINEPREFIX (with WINEARCH=win32 exported for a 32-bit prefix) and a
# die function.
prepare_prefix() {
  timeout 20 "$WINESERVER" -k 2>/dev/null
  [[ -f $WINEPREFIX/qvo-ready-x11 ]] && return
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  # A guard against a hang only: under software emulation (tools/ia32-vm.sh) a first wineboot
  # took 58 s alone and over 180 s beside a second VM.
  WINEDLLOVERRIDES="mscoree,mshtml=" timeout 600 "$WINE" wineboot --init >/dev/null 2>&1 ||
    die "wineboot failed"
  timeout 60 "$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11,null /f >/dev/null 2>&1 ||
    die "cannot select Wine's display drivers"
  # No window manager runs on the virtual display: Wine draws the title bars itself and keeps
  # no window waiting for a manager's answer.
  timeout 60 "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
    die "cannot make Wine's windows unmanaged"
  timeout 30 "$WINESERVER" -w || die "wineserver did not end after set-up"
  touch "$WINEPREFIX/qvo-ready-x11"
}
