#!/usr/bin/env bash
# Runs one GUI test program on a private Xvfb screen with a pinned GTK theme and font, so every run draws the
# same pixels. The program fails by itself when it gets no display.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
config="$(mktemp -d)"
trap 'rm -rf "$config"' EXIT
mkdir -p "$config/gtk-3.0"
cat > "$config/gtk-3.0/settings.ini" <<'INI'
[Settings]
gtk-theme-name=Adwaita
gtk-font-name=DejaVu Sans 9
gtk-icon-theme-name=Adwaita
gtk-enable-animations=false
gtk-cursor-blink=false
INI
export XDG_CONFIG_HOME="$config"
export GTK_THEME=Adwaita
export NO_AT_BRIDGE=1
export GDK_BACKEND=x11
export LC_ALL=C.UTF-8
export LSAN_OPTIONS="suppressions=$here/lsan-gui.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
mkdir -p "${AM_TEST_OUTPUT:-screenshots}"

# A private X server that picks a free display itself and reports it once it accepts clients, so tests that run
# side by side never share a screen or race for a display number.
mkfifo "$config/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$config/displayfd" 2>"$config/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$config"' EXIT
display=""
read -r display <"$config/displayfd" || true
if [ -z "$display" ]; then
  echo "run-gui-test: Xvfb did not start:" >&2
  cat "$config/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"
"$@"
