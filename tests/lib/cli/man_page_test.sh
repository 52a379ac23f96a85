#!/bin/sh
# Renders one manual page with man, as a reader would see it, and checks that
# groff has nothing to warn about and that the text shows each expected piece.
# Usage: man_page_test.sh MAN PAGE EXPECTED...
man=$1
page=$2
shift 2
export MANWIDTH=80 LC_ALL=C.UTF-8

warnings=$("$man" -l --warnings "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "warnings from $page:"
  echo "$warnings"
  exit 1
fi

text=$("$man" -l "$page") || exit 1
status=0
for expected in "$@"; do
  case $text in
    *"$expected"*) ;;
    *) echo "missing: $expected"; status=1 ;;
  esac
done
[ $status -eq 0 ] || echo "$text"
exit $status
