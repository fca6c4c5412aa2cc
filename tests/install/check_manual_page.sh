#!/usr/bin/env bash
# The manual page renders without a single warning, and it documents every message
# that the program's sources can write.
# Usage: check_manual_page.sh PAGE SOURCE_DIR
# Exits 77 (skipped) where groff is not installed.
set -euo pipefail
page=$1
sources=$2

if ! command -v groff >/dev/null 2>&1; then
  echo "groff is not installed: skipped"
  exit 77
fi

status=0

warnings=$(groff -man -ww -z "$page" 2>&1) || true
if [ -n "$warnings" ]; then
  echo "groff -man -ww -z warns:"
  echo "$warnings"
  status=1
fi

if command -v man >/dev/null 2>&1; then
  warnings=$(LC_ALL=C MANWIDTH=80 MANPAGER=cat PAGER=cat man -l "$page" 2>&1 >/dev/null) || true
  if [ -n "$warnings" ]; then
    echo "man -l warns:"
    echo "$warnings"
    status=1
  fi
fi

# One very long line with no hyphenation, so that no message is broken across lines.
text=$(groff -man -Tascii -rLL=4000n -rHY=0 -P-cbou "$page" 2>/dev/null | tr -s ' ')

messages=$(
  {
    grep -rhoE '\b(warn|fatal|scanner_fatal)\([^,"()]*, "[^"]+"' "$sources" | sed -E 's/^[a-z_]+\([^"]*"//; s/"$//'
    grep -rhoE '"(Missing [a-z-]+ value|Unrecognized option \[|[a-z]+: error writing standard output: |tagfold: -r [^"\\]*)' \
      "$sources" | sed -E 's/^"//'
  } | sort -u
)
if [ -z "$messages" ]; then
  echo "no messages found in $sources"
  exit 1
fi
while IFS= read -r message; do
  if ! grep -qF -- "$message" <<<"$text"; then
    echo "the manual page does not mention the message: $message"
    status=1
  fi
done <<<"$messages"

count=$(wc -l <<<"$messages")
[ "$status" -eq 0 ] && echo "manual page renders cleanly and names all $count messages"
exit "$status"
