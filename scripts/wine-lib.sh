# Shared by the scripts that run Windows programs under Wine: which Wine a
# program needs, a private prefix made once, and a virtual display.
# Sourced, not run.

qzr_cache=${QZR_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quenda-zip-repair}

# Prints 386 or x64 for a PE executable.
qzr_pe_machine() {
  local off machine
  off=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  machine=$(od -An -tx2 -j$((off + 4)) -N2 "$1" | tr -d ' ')
  case $machine in
    014c) echo 386 ;;
    8664) echo x64 ;;
    *) echo unknown ;;
  esac
}

# 32-bit Wine needs the kernel to run 32-bit Linux programs; some sandboxed
# kernels cannot.
qzr_can_run_wine32() {
  [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1
}

# Sets WINE, WINEPREFIX and friends for a program of the given machine and
# creates the prefix on first use (no Mono or Gecko prompt; every program runs
# inside a Wine virtual desktop, which spares the stall that closing a dialog
# costs on a bare X server).
qzr_wine_env() {
  local machine=$1
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES="mscoree=;mshtml="
  if [ "$machine" = x64 ]; then
    WINE=/usr/lib/wine/wine64
    export WINEARCH=win64
    export WINEPREFIX=${QZR_WINEPREFIX:-$qzr_cache/wine64}
  else
    WINE=/usr/lib/wine/wine
    export WINEARCH=win32
    export WINEPREFIX=${QZR_WINEPREFIX:-$qzr_cache/wine32}
  fi
  mkdir -p "$qzr_cache"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.qzr-ready" ]; then
      rm -rf "$WINEPREFIX"
      "$WINE" wineboot --init >/dev/null 2>&1
      "$WINE" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
      "$WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f >/dev/null 2>&1
      "${WINE%/*}/wineserver" -w
      touch "$WINEPREFIX/.qzr-ready"
    fi
  ) 9>"$qzr_cache/prefix.lock"
}

# Starts Xvfb on a free display when none is set; QZR_XVFB_PID names it.
# QZR_SCREEN gives its size (default 1280x1024x24).
qzr_ensure_display() {
  QZR_XVFB_PID=
  [ -n "${DISPLAY:-}" ] && return 0
  local n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 "${QZR_SCREEN:-1280x1024x24}" -nolisten tcp >/dev/null 2>&1 &
  QZR_XVFB_PID=$!
  local i
  for i in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.05
  done
  export DISPLAY=":$n"
}

# Sets the display scale of the prefix in use: dots per inch, 96 for 100%.
qzr_wine_set_dpi() {
  local dpi=$1 key
  for key in 'HKCU\Control Panel\Desktop' \
    'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
    "$WINE" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  done
  "${WINE%/*}/wineserver" -w
}

# Ends the Wine processes of the prefix and the display this script started.
qzr_cleanup() {
  [ -n "${WINE:-}" ] && "${WINE%/*}/wineserver" -k >/dev/null 2>&1
  if [ -n "${QZR_XVFB_PID:-}" ]; then
    kill "$QZR_XVFB_PID" 2>/dev/null
    wait "$QZR_XVFB_PID" 2>/dev/null
  fi
  return 0
}
