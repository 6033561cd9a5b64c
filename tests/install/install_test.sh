#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR as a package would, then checks what a user
# gets: the binary runs, the man page renders without warnings and names every option of
# --help, the desktop entry is valid and the icons are there.
#
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
skip=77
for tool in man desktop-file-validate; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (script/bootstrap installs it)"
    exit $skip
  fi
done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
prefix=/usr/local
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
root=$stage$prefix
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for file in bin/kavra share/man/man6/kavra.6 share/applications/kavra.desktop \
  share/icons/hicolor/scalable/apps/kavra.svg share/icons/hicolor/64x64/apps/kavra.png \
  share/doc/kavra/README.md; do
  [ -f "$root/$file" ] || fail "$prefix/$file is not installed"
done

version=$("$root/bin/kavra" --version)
[[ $version == "kavra "* ]] || fail "--version printed '$version'"

transcript=$(printf 'press space\nrelease space\nwait 0.2\npress z\nwait 0.1\n' | "$root/bin/kavra" --script - 2>&1) ||
  fail "the installed binary could not run a script: $transcript"
grep -q 'play "mbmlt32l1o0c"' <<<"$transcript" || fail "the script played no note: $transcript"

rendered=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$root/share/man/man6/kavra.6" 2>"$stage/man.err")
[ -s "$stage/man.err" ] && fail "man reported: $(cat "$stage/man.err")"
[ -n "$rendered" ] || fail "the man page renders empty"
options=$("$root/bin/kavra" --help </dev/null | grep -oE '^  -[-a-z0-9]+' | tr -d ' ')
[ -n "$options" ] || fail "--help lists no options"
for option in $options; do
  grep -qF -- "$option" <<<"$rendered" || fail "$option is in --help but not in the man page"
done

desktop-file-validate "$root/share/applications/kavra.desktop" || fail "desktop entry invalid"
grep -qx 'Exec=kavra --window' "$root/share/applications/kavra.desktop" ||
  fail "the desktop entry does not open the window"
size=$(od -An -tx1 -j16 -N8 "$root/share/icons/hicolor/64x64/apps/kavra.png" | tr -d ' \n')
[ "$size" = 0000004000000040 ] || fail "the PNG icon is not 64x64 (IHDR size $size)"

[ "$failures" -eq 0 ] && echo "installed and checked under $prefix"
exit $((failures > 0))
