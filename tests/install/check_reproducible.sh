#!/usr/bin/env bash
# With SOURCE_DATE_EPOCH set, two release builds in different folders, configured as
# check_package.sh configures the packaged build, give the same program and the same two
# Debian packages (tagfold and libtagfold-dev), byte for byte, and -v shows that date.
# Usage: check_reproducible.sh [SOURCE_DIR]
set -euo pipefail
source=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-1798675200}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in 1 2; do
  build=$work/tree-$n/build
  mkdir -p "$build"
  log=$work/build-$n.log
  { cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DCMAKE_INSTALL_PREFIX=/usr -DTAGFOLD_HARDENING=ON -DTAGFOLD_STATIC=ON -DTAGFOLD_PGO=ON \
      -DTAGFOLD_BUILD_USER=builder -DTAGFOLD_BUILD_HOST=buildhost &&
    cmake --build "$build" -j 8 &&
    (cd "$build" && cpack -G DEB --config CPackConfig.cmake); } >"$log" 2>&1 || { cat "$log"; exit 1; }
done

status=0
cmp "$work/tree-1/build/tagfold" "$work/tree-2/build/tagfold" || { echo "FAIL: the two programs differ"; status=1; }
packages() { (cd "$1" && ls -- *.deb 2>/dev/null) || true; }
names=$(packages "$work/tree-1/build")
for package in tagfold libtagfold-dev; do
  grep -qE "^${package}_[^_]+_[^_]+\.deb$" <<<"$names" || { echo "FAIL: no $package package was made"; status=1; }
done
[ "$names" = "$(packages "$work/tree-2/build")" ] || { echo "FAIL: the two builds made other packages"; status=1; }
for deb in $names; do
  cmp "$work/tree-1/build/$deb" "$work/tree-2/build/$deb" || { echo "FAIL: the two $deb differ"; status=1; }
done
expected="Compiled on $(date -u -d "@$SOURCE_DATE_EPOCH" '+%b %d %Y %H:%M:%S') by builder@buildhost"
shown=$("$work/tree-1/build/tagfold" -v </dev/null 2>&1 >/dev/null | sed -n 2p)
[ "$shown" = "$expected" ] || { echo "FAIL: -v says \"$shown\", not \"$expected\""; status=1; }
[ "$status" -ne 0 ] || echo "program and packages ($(paste -sd ' ' <<<"$names")) are the same from both builds; -v: $shown"
exit "$status"
