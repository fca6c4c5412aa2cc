#!/usr/bin/env bash
# Builds the Debian package in its own release build, shows and checks its control data
# and contents, installs it with dpkg, runs the installed program, and removes it again.
# Needs root (for dpkg -i); installs what the machine lacks through apt-get.
# Usage: tests/install/check_package.sh [BUILD_DIR]    (default: build-package)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-package}

missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v ninja >/dev/null 2>&1 || missing+=(ninja-build)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
command -v dpkg-shlibdeps >/dev/null 2>&1 || missing+=(dpkg-dev)
command -v file >/dev/null 2>&1 || missing+=(file)
if [ "${#missing[@]}" -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "check_package.sh: dpkg -i needs root" >&2
  exit 1
fi
if dpkg-query -W -f='${Status}' tagfold 2>/dev/null | grep -q 'installed'; then
  echo "check_package.sh: a tagfold package is installed already; remove it first (dpkg -r tagfold)" >&2
  exit 1
fi
if [ -e /usr/bin/tagfold ]; then
  echo "check_package.sh: /usr/bin/tagfold exists and would be overwritten" >&2
  exit 1
fi

status=0
fail() {
  echo "FAIL: $*"
  status=1
}

echo "== build the package"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DTAGFOLD_SANITIZE=OFF >/dev/null
cmake --build "$build"
rm -f "$build"/tagfold_*.deb
cpack -G DEB --config "$build/CPackConfig.cmake"
shopt -s nullglob
debs=("$build"/tagfold_0.11_*.deb)
shopt -u nullglob
if [ "${#debs[@]}" -ne 1 ]; then
  echo "FAIL: expected one package tagfold_0.11_*.deb in $build, found ${#debs[@]}"
  exit 1
fi
deb=${debs[0]}

echo "== dpkg-deb --info $deb"
info=$(dpkg-deb --info "$deb")
echo "$info"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = tagfold ] || fail "Package is \"$(field Package)\""
[ "$(field Version)" = 0.11 ] || fail "Version is \"$(field Version)\""
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is \"$(field Architecture)\""
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Section)" ] || fail "no Section"
description=$(field Description)
[ -n "$(sed -n 1p <<<"$description")" ] || fail "no one-line description"
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "no long description"
depends=$(field Depends)
# The package names alone, one a line: "libc6 (>= 2.34), libstdc++6 (>= 5)" gives two.
depends_names=$(sed -E 's/\([^)]*\)//g; s/[,|]/\n/g' <<<"$depends" | tr -d ' ')
# The C library always; the C++ runtime only where the program loads it (a release
# build links it in).
libraries=(libc6)
if objdump -p "$build/tagfold" 2>/dev/null | grep -qE 'NEEDED +libstdc\+\+\.so'; then
  libraries+=(libstdc++6)
fi
for library in "${libraries[@]}"; do
  grep -qxF "$library" <<<"$depends_names" || fail "Depends lacks $library: $depends"
done

echo "== dpkg-deb --contents $deb"
contents=$(dpkg-deb --contents "$deb")
echo "$contents"
files=$(awk '$1 !~ /^d/ {print $NF}' <<<"$contents" | sort)
wanted=$(printf '%s\n' ./usr/bin/tagfold ./usr/share/man/man1/tagfold.1 | sort)
[ "$files" = "$wanted" ] || fail "the package holds $(tr '\n' ' ' <<<"$files")instead of $(tr '\n' ' ' <<<"$wanted")"
grep -qE '^-rwxr-xr-x .* \./usr/bin/tagfold$' <<<"$contents" || fail "/usr/bin/tagfold is not executable"

echo "== dpkg -i"
# Whatever happens from here on, the package does not stay installed.
trap 'dpkg -r tagfold >/dev/null 2>&1 || true' EXIT
dpkg -i "$deb"

echo "== tagfold -v"
version=$(tagfold -v </dev/null 2>&1 >/dev/null) || fail "tagfold -v exited with status $?"
echo "$version"
[ "$(command -v tagfold)" = /usr/bin/tagfold ] || fail "tagfold on PATH is $(command -v tagfold), not /usr/bin/tagfold"
[ "$(sed -n 1p <<<"$version")" = "HTML prettyprinter tagfold version 0.11" ] || fail "unexpected version text"
document=$(printf '<p>Hello' | /usr/bin/tagfold -n) || fail "the installed program failed on a small input"
grep -q '^        <P>'$'\r''$' <<<"$document" || fail "the installed program wrote no indented <P> line"
if grep -qsE '^path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/*; then
  echo "dpkg excludes manual pages on this machine: manual page not checked"
elif command -v man >/dev/null 2>&1; then
  page=$(man -w tagfold) || fail "man -w tagfold finds no page"
  echo "man -w tagfold: $page"
else
  [ -f /usr/share/man/man1/tagfold.1 ] || fail "no /usr/share/man/man1/tagfold.1"
fi

echo "== dpkg -r"
dpkg -r tagfold
trap - EXIT
[ ! -e /usr/bin/tagfold ] || fail "/usr/bin/tagfold is still there after dpkg -r"
if dpkg-query -W -f='${Status}' tagfold 2>/dev/null | grep -q ' installed'; then
  fail "tagfold is still installed after dpkg -r"
fi

if [ "$status" -eq 0 ]; then
  echo "package $deb: complete, installs, runs and removes cleanly"
fi
exit "$status"
