#!/usr/bin/env bash
# Every option that --help lists (made from the program's one table of options) is named
# in the manual page and in the README's table of options.
# Usage: check_option_texts.sh PROGRAM MANUAL_PAGE README
set -euo pipefail
program=$1
page=$2
readme=$3

status=0
options=$("$program" --help | grep -oE '^  (-[^ ,]+(, )?)+|--[a-z-]+' | grep -oE -- '--?[a-z?-]+' | sort -u)
[ -n "$options" ] || { echo "--help lists no option"; exit 1; }
for option in $options; do
  # The manual page writes each hyphen as \-.
  escaped=${option//-/\\-}
  if ! grep -qF -- "$escaped" "$page"; then
    echo "the manual page does not name $option"
    status=1
  fi
  # As a whole word: "`--name`", "`--name=...`" or "`-f name`".
  if ! grep -E '^\|' "$readme" | grep -qF -e "\`$option\`" -e "\`$option=" -e "\`$option "; then
    echo "the README's table of options does not name $option"
    status=1
  fi
done
exit $status
