#!/usr/bin/env bash
# `cmake --install` puts a working program and its manual page under the prefix it is
# given, and under the configured CMAKE_INSTALL_PREFIX when staged with DESTDIR; and the
# library's headers, the version header saying the program's version.
# Usage: check_install.sh CMAKE BUILD_DIR CONFIG INSTALL_PREFIX BINDIR MANDIR SOURCE_PAGE INCLUDEDIR
set -euo pipefail
cmake=$1
build=$2
config=$3
configured_prefix=$4
bindir=$5
mandir=$6
source_page=$7
includedir=$8

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DESTDIR

status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# Paths under a prefix; GNUInstallDirs may give absolute directories.
under() {
  case $2 in
    /*) echo "$2" ;;
    *) echo "$1/$2" ;;
  esac
}

# The document that `printf '<p>Hello   world.  Bye' | tagfold -n` must write.
expected=$work/expected.html
printf '%s\r\n' \
  '<!DOCTYPE HTML PUBLIC "-//IETF//DTD HTML//EN">' \
  '' \
  '<HTML>' \
  '    <HEAD>' \
  '        <TITLE>' \
  '            <!-- Please supply a descriptive title here -->' \
  '        </TITLE>' \
  '        <!-- Please supply a correct e-mail address here -->' \
  '        <LINK REV="made" HREF="mailto:USERNAME@HOSTNAME">' \
  '    </HEAD>' \
  '    <BODY>' \
  '        <P>' \
  '            Hello world.  Bye' \
  '        </P>' \
  '    </BODY>' \
  '</HTML>' >"$expected"

check_tree() {
  local label=$1 prefix=$2
  local program page
  program=$(under "$prefix" "$bindir")/tagfold
  page=$(under "$prefix" "$mandir")/man1/tagfold.1
  if [ ! -x "$program" ]; then
    fail "$label: no program at $program"
    return
  fi
  if [ ! -f "$page" ]; then
    fail "$label: no manual page at $page"
  elif ! cmp -s "$page" "$source_page"; then
    fail "$label: the installed manual page differs from $source_page"
  fi
  local actual=$work/actual.html
  local code=0
  printf '<p>Hello   world.  Bye' | "$program" -n >"$actual" 2>"$work/errors" || code=$?
  [ "$code" -eq 0 ] || fail "$label: the installed program exited with status $code"
  [ ! -s "$work/errors" ] || fail "$label: the installed program wrote to standard error: $(cat "$work/errors")"
  if ! cmp -s "$expected" "$actual"; then
    fail "$label: the installed program wrote an unexpected document"
    diff <(cat -A "$expected") <(cat -A "$actual") || true
  fi
  local version
  version=$("$program" -v </dev/null 2>&1 >/dev/null | sed -n 1p)
  [ "$version" = "HTML prettyprinter tagfold version 0.11" ] ||
    fail "$label: -v says \"$version\""
  local headers
  headers=$(under "$prefix" "$includedir")/tagfold
  [ -f "$headers/tagfold.hpp" ] || fail "$label: no header at $headers/tagfold.hpp"
  grep -qxF '#define TAGFOLD_VERSION_STRING "0.11"' "$headers/version.hpp" 2>/dev/null ||
    fail "$label: $headers/version.hpp does not define TAGFOLD_VERSION_STRING \"0.11\""
  [ "$status" -ne 0 ] || echo "$label: program, manual page and headers installed under $prefix"
}

# 1. An explicit prefix.
"$cmake" --install "$build" --config "$config" --prefix "$work/prefix" >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install --prefix failed"; }
check_tree "--prefix" "$work/prefix"
# Everything installed lies under that prefix.
outside=$(grep -v "^$work/prefix/" "$build/install_manifest.txt" || true)
[ -z "$outside" ] || fail "--prefix: files installed outside the prefix: $outside"

# 2. The configured CMAKE_INSTALL_PREFIX, staged under DESTDIR.
DESTDIR=$work/stage "$cmake" --install "$build" --config "$config" >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install with DESTDIR failed"; }
check_tree "CMAKE_INSTALL_PREFIX" "$work/stage$configured_prefix"

exit "$status"
