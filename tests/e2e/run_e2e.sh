#!/usr/bin/env bash
# End-to-end: the real program in a real X server, driven by mouse clicks and
# typing as a person would, the clipboard read back and compared byte for byte.
# Usage: run_e2e.sh <program> <folder with prepared.ini and expected.txt> [screenshot.png]
set -euo pipefail

program=$1
fixtures=$2
screenshot=${3:-$(dirname "$program")/window.png}
title="Veltra Expression Generator"

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
wm_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null; wait "$wm_pid" 2>/dev/null; fi || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "e2e: FAIL: $*" >&2; exit 1; }

# The settings file lives beside the executable, so run a copy in a folder of
# our own that starts from a prepared file.
cp "$program" "$work/Expression_Gen"
cp "$fixtures/prepared.ini" "$work/Expression_Gen.ini"

# A free display; -noreset keeps the server up between clients.
for display in $(seq 90 140); do
  [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] || break
done
export DISPLAY=":$display"
Xvfb "$DISPLAY" -screen 0 1600x1200x24 -noreset -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start"

unset QT_QPA_PLATFORM
# Starts the program from the prepared folder and waits for its window; sets
# app_pid, window and the window's X Y WIDTH HEIGHT.
start_program() {
  (cd / && exec "$work/Expression_Gen") >"$work/app.log" 2>&1 &
  app_pid=$!
  window=""
  for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "the window did not appear"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$window")"   # X Y WIDTH HEIGHT
}
start_program
echo "e2e: window $window at $X,$Y size ${WIDTH}x$HEIGHT"

# Positions inside the window's client area, from its design.
click() {
  xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1
  sleep 0.2
}
panel2_top=$((469 + 68))
button_row=$((HEIGHT - 65 + 16 + 12))
generate() { click $((540 + 37)) "$button_row"; }

clipboard_is() {
  local expected=$1
  for _ in $(seq 100); do
    if xclip -o -selection clipboard >"$work/clip.txt" 2>/dev/null && cmp -s "$work/clip.txt" "$expected"; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# The prepared operator is "*"; type "-" over it as a person would.
click $((124 + 20)) $((panel2_top + 80 + 12))
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 50 -- "-"
sleep 0.2
generate
clipboard_is "$fixtures/expected.txt" || {
  diff <(tr -d '\r' <"$fixtures/expected.txt") <(tr -d '\r' <"$work/clip.txt") || true
  fail "the clipboard does not hold the expected program"
}
echo "e2e: the clipboard holds the expected program ($(wc -c <"$work/clip.txt") bytes, CR LF)"

# The check dialog: its button opens it; a capture of the program's two
# lines, the second one wrong, pasted from the X clipboard with Ctrl+V.
click $((129 + 52)) "$button_row"
dialog=""
for _ in $(seq 50); do
  dialog=$(xdotool search --onlyvisible --name "^Check Results\$" 2>/dev/null | head -n 1 || true)
  [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || fail "Check Results... opened no dialog"
printf '%s\r%s\r' '1000($03E8) - -3($FD) Should be $03EB: Is $03EB' '1001($03E9) - -2($FE) Should be $03EB: Is $03EA' |
  xclip -selection clipboard
xdotool windowfocus --sync "$dialog"
xdotool key ctrl+v
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "the program ended after the paste"
import -window "$dialog" "$(dirname "$screenshot")/check_dialog.png" 2>/dev/null ||
  echo "e2e: no screenshot of the dialog (ImageMagick's import failed)"
xdotool key Escape
for _ in $(seq 50); do
  xdotool search --onlyvisible --name "^Check Results\$" >/dev/null 2>&1 || break
  sleep 0.1
done
echo "e2e: Check Results... opened the check dialog, which took a pasted capture"

click $((756 + 37)) "$button_row"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then fail "the program did not end after Close"; fi
wait "$app_pid" && status=0 || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
grep -qx 'ExpressionType=-' "$work/Expression_Gen.ini" || fail "the operator was not saved"
echo "e2e: Close ended the program and saved the settings"

# Run on Target with C: the recipe's steps (sdcc and the z80 simulator) fill
# the dialog, Alt+R runs them, and the run's report in the work folder passes.
{ cat "$fixtures/prepared.ini"; printf 'Language=c\nCpu=z80\nRunFolder=%s\n' "$work/run"; } >"$work/Expression_Gen.ini"
start_program
click $((628 + 126 + 48)) $((panel2_top + 148 + 62 + 11))
dialog=""
for _ in $(seq 50); do
  dialog=$(xdotool search --onlyvisible --name "^Run on Target\$" 2>/dev/null | head -n 1 || true)
  [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || fail "Run on Target... opened no dialog"
xdotool windowfocus --sync "$dialog"
xdotool key alt+r
for _ in $(seq 600); do [ -e "$work/run/report.txt" ] && break; sleep 0.1; done
[ -e "$work/run/report.txt" ] || fail "the run on the target wrote no report within 60 s"
grep -qx 'verdict: pass' "$work/run/report.txt" || { cat "$work/run/report.txt"; fail "the run on the target did not pass"; }
sleep 0.3
import -window "$dialog" "$(dirname "$screenshot")/run_dialog.png" 2>/dev/null ||
  echo "e2e: no screenshot of the dialog (ImageMagick's import failed)"
xdotool key Escape
click $((756 + 37)) "$button_row"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then fail "the program did not end after Close"; fi
wait "$app_pid" && status=0 || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status after Run on Target"
grep -qx 'RunBuild=sdcc -mz80 {program} -o {stem}.ihx' "$work/Expression_Gen.ini" || fail "the run's steps were not saved"
echo "e2e: Run on Target ran the C recipe in the window and passed"

# A long run (3,000,000 pairs): the progress bar shows while it goes, and a
# click on Close ends the program at once instead of when the run would end.
cp "$fixtures/long_run.ini" "$work/Expression_Gen.ini"
start_program
button_row=$((HEIGHT - 65 + 16 + 12))
generate
sleep 1.5
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$screenshot" 2>/dev/null ||
  echo "e2e: no screenshot (ImageMagick's import failed)"
kill -0 "$app_pid" 2>/dev/null || fail "the long run ended too soon"
xdotool mousemove --sync $((X + 756 + 37)) $((Y + button_row)) click 1
clicked=$(date +%s%N)
while kill -0 "$app_pid" 2>/dev/null; do
  [ $(( $(date +%s%N) - clicked )) -lt 5000000000 ] || fail "the program did not end within 5 s of Close during a run"
  sleep 0.01
done
wait "$app_pid" && status=0 || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status after Close during a run"
echo "e2e: Close during a long run ended the program after $(( ($(date +%s%N) - clicked) / 1000000 )) ms"

# The window manager's close (Alt+F4, as its close box) during the same long
# run ends it as Close does.  Xvfb has no window manager of its own: openbox
# runs for this step, and its Alt+F4 sends the window the close request.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
cp "$fixtures/long_run.ini" "$work/Expression_Gen.ini"
start_program
button_row=$((HEIGHT - 65 + 16 + 12))
generate
sleep 1.5
kill -0 "$app_pid" 2>/dev/null || fail "the long run ended too soon"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool key alt+F4
pressed=$(date +%s%N)
while kill -0 "$app_pid" 2>/dev/null; do
  [ $(( $(date +%s%N) - pressed )) -lt 5000000000 ] || fail "the program did not end within 5 s of Alt+F4 during a run"
  sleep 0.005
done
took=$(( ($(date +%s%N) - pressed) / 1000000 ))
wait "$app_pid" && status=0 || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status after Alt+F4 during a run"
[ "$took" -le 200 ] || fail "the program ended $took ms after Alt+F4 during a run, more than 200 ms"
grep -qx 'Pattern=sweep' "$work/Expression_Gen.ini" || fail "the settings were not saved at Alt+F4"
echo "e2e: the window manager's close (Alt+F4) during a long run ended the program after $took ms"
echo "1 passed, 0 failed"
