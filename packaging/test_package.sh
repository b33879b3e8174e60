#!/usr/bin/env bash
# The Debian package as a user gets it: made by CPack from a finished build,
# checked by lintian, unpacked with dpkg-deb into a folder of its own and run
# from there: the versions, a program generated from the shared settings
# fixture, every manual page with its examples, what the package says it
# does, the bash completion, and the window as an
# ordinary user in a read-only folder, keeping its settings in the user's
# configuration folder where exprgen finds them too.
# Usage: test_package.sh BUILD_FOLDER VERSION FIXTURES
set -euo pipefail

build=$1
version=$2
fixtures=$3

fail() { echo "package: FAIL: $*" >&2; exit 1; }

# Under /tmp and open to everyone: the ordinary user must reach what it runs
# even when the build lies in a folder closed to others.
work=$(mktemp -d /tmp/exprgen-package.XXXXXX)
chmod 755 "$work"
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill -KILL "$app_pid" 2>/dev/null || true; fi
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# ---- The package ----
(cd "$build" && nice cpack -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  fail "cpack failed"
}
deb=$work/out/expression-generator_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package $(basename "$deb")"
tar -tzf "$work/out/expression-generator-$version-Linux.tar.gz" |
  grep -x "expression-generator-$version-Linux/bin/exprgen" >/dev/null || fail "the tarball has no bin/exprgen"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = expression-generator ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), not $version"
field Depends | grep libqt6widgets6 >/dev/null || fail "no dependencies from the binaries: $(field Depends)"
[ "$(field Recommends)" = "sdcc, sdcc-ucsim, gcc-avr, avr-libc, cc65, fonts-liberation" ] || fail "Recommends: $(field Recommends)"

nice lintian --fail-on error --allow-root "$deb" >"$work/lintian.log" 2>&1 || {
  cat "$work/lintian.log" >&2
  fail "lintian reports errors"
}
echo "package: $(basename "$deb") built; lintian: no errors ($(grep -c '^W:' "$work/lintian.log" || true) warnings)"

root=$work/root
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin
for path in usr/share/applications/expression-generator.desktop \
            usr/share/icons/hicolor/48x48/apps/expression-generator.png \
            usr/share/doc/expression-generator/README.md usr/share/doc/expression-generator/copyright; do
  [ -f "$root/$path" ] || fail "the package has no $path"
done

# ---- One version ----
[ "$("$bin/exprgen" --version)" = "exprgen $version" ] || fail "exprgen --version: $("$bin/exprgen" --version)"
[ "$("$bin/Expression_Gen" --version)" = "Expression_Gen $version" ] ||
  fail "Expression_Gen --version: $("$bin/Expression_Gen" --version)"

# ---- exprgen generate against the shared fixture ----
cp "$fixtures/window_settings.ini" "$fixtures/window_settings.bas" "$work/"
chmod 644 "$work/window_settings.ini" "$work/window_settings.bas"
"$bin/exprgen" generate --settings "$work/window_settings.ini" -q >"$work/generated.bas" ||
  fail "exprgen generate failed"
cmp -s "$work/generated.bas" "$work/window_settings.bas" || fail "exprgen generate wrote another program"

# ---- Manual pages: one a command, each rendered without a warning, each
# naming every option --help names ----
man1=$root/usr/share/man/man1
subcommands=$("$bin/exprgen" --help |
  awk '/^Subcommands:/ { on = 1; next } /^Examples:/ { on = 0 } on && /^  [a-z]/ { print $1 }')
[ -n "$subcommands" ] || fail "exprgen --help lists no subcommands"
expected="Expression_Gen exprgen"
# A subcommand's own subcommands (campaign merge) have pages too.
subcommands_of() {
  "$bin/exprgen" $1 --help | awk '/^Subcommands:/ { on = 1; next } /^[^ ]/ { on = 0 } on && /^  [a-z]/ { print $1 }'
}
for sub in $subcommands; do
  expected="$expected exprgen-$sub"
  for subsub in $(subcommands_of "$sub"); do expected="$expected exprgen-$sub-$subsub"; done
done
# The AVR runner, where it was built, has a page of its own.
[ ! -e "$bin/exprgen-avr" ] || expected="$expected exprgen-avr"
pages=$(cd "$man1" && ls | sed 's/\.1\.gz$//' | sort | tr '\n' ' ')
[ "$pages" = "$(echo $expected | tr ' ' '\n' | sort | tr '\n' ' ')" ] || fail "manual pages: $pages; expected: $expected"
options_of() { "$bin/exprgen" "$@" --help | sed -n 's/^  \(-[^ ]*\).*/\1/p' | tr ',' '\n' | sed 's/{.*//'; }
for page in $pages; do
  # exprgen-campaign-merge is `exprgen campaign merge`.
  words=${page#exprgen-}
  words=${words//-/ }
  MANWIDTH=120 man --warnings -l "$man1/$page.1.gz" >"$work/page.txt" 2>"$work/page.err" ||
    fail "man -l $page failed"
  [ ! -s "$work/page.err" ] || fail "man -l $page: $(cat "$work/page.err")"
  grep -q '^NAME' "$work/page.txt" || fail "man -l $page rendered no NAME section"
  case $page in
    exprgen) names=$(options_of) ;;
    exprgen-avr) names="--mcu --frequency --cycles" ;;
    exprgen-*) names=$(options_of $words) ;;
    *) names="--help --version" ;;
  esac
  [ -n "$names" ] || fail "no options found for $page"
  for name in $names; do
    grep -qe "$name\b" "$work/page.txt" || fail "the page $page does not name $name"
  done
  # Examples on every page but the AVR runner's, exprgen's as its --help
  # gives them, word for word.
  case $page in
    exprgen-avr) continue ;;
    exprgen) examples=$("$bin/exprgen" --help | sed -n '/^Examples:/,$ s/^    \(exprgen .*\)/\1/p') ;;
    exprgen-*) examples=$("$bin/exprgen" $words --help |
                 sed -n '/^Examples:/,$ s/^    \(exprgen .*\)/\1/p') ;;
    *) examples="Expression_Gen --help" ;;
  esac
  grep -q '^EXAMPLES' "$work/page.txt" || fail "the page $page has no EXAMPLES section"
  [ -n "$examples" ] || fail "no examples in the --help of $page"
  while IFS= read -r example; do
    grep -qF -- "$example" "$work/page.txt" || fail "the page $page lacks the example: $example"
  done <<<"$examples"
done
echo "package: manual pages $pages: rendered, every option named, the examples --help gives"

# ---- What it says it does: C, running and campaigns beside BASIC ----
MANWIDTH=120 man -l "$man1/Expression_Gen.1.gz" >"$work/window_page.txt" 2>/dev/null
MANWIDTH=120 man -l "$man1/exprgen.1.gz" >"$work/exprgen_page.txt" 2>/dev/null
"$bin/exprgen" --help | sed -n 1p >"$work/help_line.txt"
grep '^Comment=' "$root/usr/share/applications/expression-generator.desktop" >"$work/comment.txt"
field Description >"$work/description.txt"
for what in help_line exprgen_page window_page comment description; do
  for word in BASIC C 'runs\?\|Run' 'campaigns\?\|Campaign'; do
    grep -qw -e "$word" "$work/$what.txt" || fail "$what does not mention $word: $(cat "$work/$what.txt")"
  done
done
echo "package: --help, the manual pages, the desktop entry and the description say BASIC, C, run and campaign"

# ---- The README, as the package installs it, says nothing twice ----
repeated=$(awk 'BEGIN { RS = ""; } length($0) > 80 { count[$0]++ } END { for (p in count) if (count[p] > 1) print substr(p, 1, 60) }' \
  "$root/usr/share/doc/expression-generator/README.md")
[ -z "$repeated" ] || fail "the README has a paragraph twice: $repeated"

# ---- Bash completion: loads in a plain bash and completes ----
completion=$root/usr/share/bash-completion/completions/exprgen
complete_line() {
  bash --norc --noprofile -c '
    source "$1" || exit 3
    complete -p exprgen >/dev/null || exit 4
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    _exprgen
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}
check_completion() {
  local expected=$1
  shift
  local got
  got=$(complete_line "$@") || fail "the completion script failed on: $*"
  [ "$got" = "$expected" ] || fail "completing '$*' gave '$got', not '$expected'"
}
check_completion generate exprgen gen
check_completion --pattern exprgen generate --pat
check_completion grid exprgen generate --pattern g
check_completion "$(printf '%s\n' standard-14 16F877 enhanced-14 16F1939 18f 18F452 none)" exprgen generate --device =
check_completion random exprgen generate --pattern = r
check_completion "$work/window_settings.ini" exprgen check --program "$work/window_settings.i"
# The values of the window's boxes, from exprgen's own tables: blanks and
# shell characters quoted, a list's last item completed.
check_completion "$(printf '%s\n' sbyte sword sdword 'signed\ constant' sqword)" exprgen generate --type1 s
check_completion "$(printf '%s\n' 'signed\ constant')" exprgen run --type2 'signed\ c'
check_completion "$(printf '%s\n' byte bool)" exprgen generate --result = b
check_completion byte exprgen generate --result = by
check_completion float exprgen generate --result f
check_completion "$(printf '%s\n' / //)" exprgen generate --op /
check_completion "$(printf '%s\n' '\*')" exprgen generate --op '*'
check_completion "$(printf '%s\n' +,/ +,//)" exprgen campaign --ops +,/
check_completion word,sdword exprgen campaign --types1 word,sd
check_completion stm8 exprgen generate --cpu stm
check_completion c exprgen run --language c
check_completion "$(printf '%s\n' z80,z180)" exprgen campaign --targets z80,z18
check_completion grid exprgen campaign --pattern gr
check_completion merge exprgen campaign mer
check_completion --keep exprgen campaign merge --ke
echo "package: the bash completion completes a subcommand, an option, a choice, a box's values and a file"

# ---- The window: an ordinary user, a read-only folder, offscreen ----
home=$work/home
config=$home/config
mkdir -p "$config"
chown -R 65534:65534 "$home"
chmod 700 "$home"
chmod -R a-w "$root"
ini=$config/expression-generator/Expression_Gen.ini
holds_line() { tr -d '\r' <"$ini" | grep -xF "$1" >/dev/null; }
# Replaces the (sub)shell that calls it by the command, run as the user from
# the program's folder.
as_user() {
  exec env -i -C "$bin" PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$config" \
    XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen \
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
}
# Starts the window and waits until it handles SIGTERM; the close request
# that signal makes is taken in the event loop, after the settings are loaded.
# Until the exec the process is this script's subshell, which catches SIGTERM
# too: only the window's own mask counts.
start_window() {
  as_user ./Expression_Gen >"$work/window.log" 2>&1 &
  app_pid=$!
  for _ in $(seq 200); do
    mask=
    if [ "$(cat "/proc/$app_pid/comm" 2>/dev/null)" = Expression_Gen ]; then
      mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$app_pid/status" 2>/dev/null || true)
    fi
    [ -n "$mask" ] && (( 0x$mask & (1 << 14) )) && return 0
    sleep 0.05
  done
  fail "the window did not start: $(cat "$work/window.log")"
}
close_window() {
  kill -TERM "$app_pid"
  for _ in $(seq 200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$app_pid" 2>/dev/null && fail "the window did not close on SIGTERM"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 0 ] || fail "the window ended with status $status: $(cat "$work/window.log")"
}

start_window
close_window
[ -f "$ini" ] || fail "the window kept no settings in $ini"
[ "$(stat -c %u "$ini")" = 65534 ] || fail "the settings file is not the user's"
# Pattern is saved on close but not seeded: the close saved.
holds_line Pattern=sweep || fail "the close did not save: $(cat "$ini")"
[ ! -e "$bin/Expression_Gen.ini" ] || fail "a settings file appeared beside the program"

# The next start loads what the file holds and saves it back on close.
cp "$work/window_settings.ini" "$ini"
start_window
close_window
# The fixture has neither line; a save writes both.
holds_line Operator2Up=1 && holds_line Pattern=sweep ||
  fail "the second close did not save: $(cat "$ini")"
(as_user ./exprgen generate -q) >"$work/from_window.bas" 2>"$work/exprgen.err" ||
  fail "exprgen generate as the user failed: $(cat "$work/exprgen.err")"
cmp -s "$work/from_window.bas" "$work/window_settings.bas" ||
  fail "the settings the window loaded and saved, read by exprgen, give another program"
echo "package: the window kept its settings in the user's configuration folder; exprgen read them"
