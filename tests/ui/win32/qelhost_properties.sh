#!/bin/sh
# qelhost.exe properties on the Win32 view, as a script drives it: --set and
# --press ok store what was set, --press cancel stores nothing, --screenshot
# writes a PNG of every tab. Runs inside one display (cmake/wine-on-xvfb.sh
# gives it one), the Wine prefix and WINEDEBUG as the lane sets them.
#   qelhost_properties.sh QELHOST.exe
set -u
qelhost=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$(winepath -w "$work/shop" 2>/dev/null)
pictures=$(winepath -w "$work/pictures" 2>/dev/null)
failed=0
fail() { echo "FAILED: $*"; failed=1; }
run() { wine "$qelhost" --quiet --data "$data" "$@" 2>&1 | tr -d '\r'; }
stored() { run config show | grep -c -F "$1"; }

run shop >/dev/null || fail "shop"
out=$(run properties --set eHeaderLine1=WINE-HEADER --set seDepartment=4 --set lbQELTenders=Visa \
  --set cbBaudRate=9600 --press ok)
echo "$out" | grep -q "properties: Result 1" || fail "OK run: $out"
echo "$out" | grep -q "properties: --set" && fail "a --set was refused: $out"
[ "$(stored LINE0=WINE-HEADER)" -ge 1 ] || fail "header line not stored"
[ "$(stored DEPARTMENT=4)" -ge 1 ] || fail "department not stored"
[ "$(stored BAUDRATE=2)" -ge 1 ] || fail "baud rate not stored"

# Cyrillic values reach the page whole (arguments are read as UTF-8), and a
# tender moved to a payment mean in the tree is stored.
out=$(run properties --set lbQELTenders=Наличные --set tvQELToOrvex=НАЛИЧНЫМИ --set btnToOrvex=click --press ok)
echo "$out" | grep -q "properties: --set" && fail "a Cyrillic --set was refused: $out"
[ "$(stored TENDERID0=1)" -ge 1 ] || fail "the cash tender was not mapped to НАЛИЧНЫМИ"

out=$(run properties --set eHeaderLine1=NOT-STORED --press cancel)
echo "$out" | grep -q "properties: Result 1" || fail "Cancel run: $out"
[ "$(stored NOT-STORED)" -eq 0 ] || fail "Cancel stored the edit"

out=$(run properties --set noSuchControl=1 --press cancel)
echo "$out" | grep -q "noSuchControl=1: no such control" || fail "an unknown control was not reported: $out"

out=$(run properties --screenshot "$pictures")
count=0
for picture in "$work"/pictures/*.png; do
  [ -f "$picture" ] || continue
  head -c 8 "$picture" | od -An -tx1 | tr -d ' \n' | grep -q '^89504e470d0a1a0a$' || fail "$picture is no PNG"
  count=$((count + 1))
done
[ "$count" -eq 7 ] || fail "$count pictures, 7 tabs expected: $out"
[ -f "$work/pictures/04-CorrespondenceTabSheet.png" ] || fail "no picture of the correspondence tab"
exit $failed
