#!/usr/bin/env bash
# Builds the two Debian packages, tagfold and libtagfold-dev, in their own hardened,
# static and profile-guided release build, and checks what Debian's tools would check:
# control data, contents, the copyright file and changelog, compressed manual pages, a
# static, stripped and hardened program, an archive without LTO streams, and lintian's
# verdict (where lintian is installed: an error or a warning fails). Then installs both
# with dpkg, runs the installed program (with --editorconfig too),
# builds a program against the installed library with find_package and with pkg-config,
# and removes both again.
# Needs root (for dpkg -i); installs what the machine lacks through apt-get.
# Usage: tests/install/check_package.sh [BUILD_DIR]    (default: build-package)
set -euo pipefail
cd "$(dirname "$0")/../.."
source=$PWD
build=${1:-build-package}
packages=(tagfold libtagfold-dev)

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
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed'; then
    echo "check_package.sh: a $package package is installed already; remove it first (dpkg -r $package)" >&2
    exit 1
  fi
done
for path in /usr/bin/tagfold /usr/include/tagfold; do
  if [ -e "$path" ]; then
    echo "check_package.sh: $path exists and would be overwritten" >&2
    exit 1
  fi
done

status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# The version: the project's, with the Debian revision of packaging/changelog's latest entry.
upstream=$(sed -nE 's/^project\(tagfold VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
case $version in
  "$upstream"-[0-9]*) ;;
  *) fail "packaging/changelog's latest entry is for $version, the project is version $upstream" ;;
esac
architecture=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

echo "== build the packages"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DTAGFOLD_HARDENING=ON -DTAGFOLD_STATIC=ON -DTAGFOLD_PGO=ON -DTAGFOLD_SANITIZE=OFF >/dev/null
cmake --build "$build"
rm -f "$build"/*.deb
cpack -G DEB --config "$build/CPackConfig.cmake"
shopt -s nullglob
debs=("$build"/*.deb)
shopt -u nullglob
wanted_debs=$(for package in "${packages[@]}"; do echo "$build/${package}_${version}_$architecture.deb"; done | sort)
if [ "$(printf '%s\n' "${debs[@]}" | sort)" != "$wanted_debs" ]; then
  echo "FAIL: expected $(tr '\n' ' ' <<<"$wanted_debs")in $build, found ${debs[*]:-nothing}"
  exit 1
fi
deb_of() { echo "$build/${1}_${version}_$architecture.deb"; }

work=$(mktemp -d)
# Whatever happens from here on, neither package stays installed.
# shellcheck disable=SC2317
cleanup() {
  dpkg -r "${packages[@]}" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# The files (not folders) that each package must hold, and nothing else.
wanted_files() {
  local doc=./usr/share/doc/$1
  printf '%s\n' "$doc/changelog.Debian.gz" "$doc/copyright" "./usr/share/lintian/overrides/$1"
  case $1 in
    tagfold)
      printf '%s\n' ./usr/bin/tagfold ./usr/share/man/man1/tagfold.1.gz ;;
    libtagfold-dev)
      local lib=./usr/lib/$multiarch
      printf '%s\n' ./usr/include/tagfold/tagfold.hpp ./usr/include/tagfold/version.hpp "$lib/libtagfold.a" "$lib/pkgconfig/tagfold.pc" \
        "$lib/cmake/tagfold/tagfold-config.cmake" "$lib/cmake/tagfold/tagfold-config-version.cmake" \
        "$lib/cmake/tagfold/tagfold-targets.cmake" "$lib/cmake/tagfold/tagfold-targets-release.cmake" \
        ./usr/share/man/man3/tagfold.3.gz ;;
  esac
}

for package in "${packages[@]}"; do
  deb=$(deb_of "$package")
  echo "== dpkg-deb --info $deb"
  dpkg-deb --info "$deb"
  field() { dpkg-deb --field "$deb" "$1"; }
  [ "$(field Package)" = "$package" ] || fail "$package: Package is \"$(field Package)\""
  [ "$(field Version)" = "$version" ] || fail "$package: Version is \"$(field Version)\", not $version"
  [ "$(field Architecture)" = "$architecture" ] || fail "$package: Architecture is \"$(field Architecture)\""
  [ "$(field Priority)" = optional ] || fail "$package: Priority is \"$(field Priority)\""
  [ -n "$(field Maintainer)" ] || fail "$package: no Maintainer"
  case $package in
    tagfold) section=web ;;
    libtagfold-dev) section=libdevel ;;
  esac
  [ "$(field Section)" = "$section" ] || fail "$package: Section is \"$(field Section)\", not $section"
  description=$(field Description)
  [ -n "$(sed -n 1p <<<"$description")" ] || fail "$package: no one-line description"
  [ "$(wc -l <<<"$description")" -ge 3 ] || fail "$package: no long description"
  if [ "$package" = tagfold ]; then
    depends=$(field Depends)
    # The package names alone, one a line: "libc6 (>= 2.34), libstdc++6 (>= 5)" gives two.
    depends_names=$(sed -E 's/\([^)]*\)//g; s/[,|]/\n/g' <<<"$depends" | tr -d ' ')
    # Each runtime library the program loads: none for the static program that this build
    # makes (checked below), the C library and maybe the C++ runtime for a dynamic one.
    needed=$(objdump -p "$build/tagfold" 2>/dev/null)
    libraries=()
    grep -qE 'NEEDED +libc\.so' <<<"$needed" && libraries+=(libc6)
    grep -qE 'NEEDED +libstdc\+\+\.so' <<<"$needed" && libraries+=(libstdc++6)
    for library in "${libraries[@]}"; do
      grep -qxF "$library" <<<"$depends_names" || fail "Depends lacks $library: $depends"
    done
  fi

  echo "== dpkg-deb --contents $deb"
  contents=$(dpkg-deb --contents "$deb")
  echo "$contents"
  files=$(awk '$1 !~ /^d/ {print $NF}' <<<"$contents" | sort)
  wanted=$(wanted_files "$package" | sort)
  [ "$files" = "$wanted" ] ||
    fail "$package holds $(tr '\n' ' ' <<<"$files")instead of $(tr '\n' ' ' <<<"$wanted")"
  # Only the program is executable; every other file is rw-r--r--, every folder rwxr-xr-x.
  odd=$(awk '($1 ~ /^d/ && $1 != "drwxr-xr-x") || ($1 !~ /^d/ && $1 != "-rw-r--r--" && $NF != "./usr/bin/tagfold")' <<<"$contents")
  [ -z "$odd" ] || fail "$package: unexpected modes: $odd"
  [ "$(awk '{print $2}' <<<"$contents" | sort -u)" = root/root ] || fail "$package: files not owned by root/root"

  tree=$work/$package
  dpkg-deb --extract "$deb" "$tree"
  doc=$tree/usr/share/doc/$package
  # What gzip -9n makes of the source, byte for byte: no name, no time, best compression.
  gzip -9n -c packaging/changelog | cmp -s - "$doc/changelog.Debian.gz" ||
    fail "$package: changelog.Debian.gz is not packaging/changelog compressed with gzip -9n"
  cmp -s packaging/copyright "$doc/copyright" || fail "$package: the copyright file is not packaging/copyright"
  cmp -s "packaging/$package.lintian-overrides" "$tree/usr/share/lintian/overrides/$package" ||
    fail "$package: the lintian overrides are not packaging/$package.lintian-overrides"
  for page in "$tree"/usr/share/man/man*/*.gz; do
    name=$(basename "$page" .gz)
    gzip -9n -c "doc/$name" | cmp -s - "$page" || fail "$package: $name.gz is not doc/$name compressed with gzip -9n"
  done
done

echo "== the copyright file"
copyright=packaging/copyright
[ "$(sed -n 1p "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "$copyright: not in the machine-readable format"
grep -qx 'Files: \*' "$copyright" || fail "$copyright: no Files: * paragraph"
grep -qx 'License: Expat' "$copyright" || fail "$copyright: no License: Expat"
# Its license text is LICENSE's, from the permission notice on, and names LICENSE's holder.
license_text=$(sed -n '/^License: Expat$/,/^$/p' "$copyright" | sed '1d; /^$/d; s/^ //; s/^\.$//')
[ "$license_text" = "$(sed -n '/^Permission is hereby granted/,$p' LICENSE)" ] ||
  fail "$copyright: the license text differs from LICENSE"
holder=$(sed -nE 's/^Copyright \(c\) (.*)$/\1/p' LICENSE)
grep -qxF "Copyright: $holder" "$copyright" || fail "$copyright: does not name LICENSE's \"$holder\""

echo "== the program: static, stripped as dh_strip strips, hardened as dpkg-buildflags hardens"
program=$work/tagfold/usr/bin/tagfold
sections=$(readelf -S -W "$program")
for section in .symtab .comment .note; do
  grep -qE "\] \\$section +" <<<"$sections" && fail "the packaged program has a $section section"
done
# -DTAGFOLD_STATIC=ON: the program loads no shared library (and has no loader to load one).
dynamic=$(readelf -d "$program")
headers=$(readelf -l -W "$program")
grep -q '(NEEDED)' <<<"$dynamic" && fail "the packaged program loads shared libraries: it is not static"
grep -q 'INTERP' <<<"$headers" && fail "the packaged program names a dynamic loader: it is not static"
grep -qE 'Type: +DYN' <<<"$(readelf -h "$program")" || fail "the packaged program is not position-independent"
grep -q GNU_RELRO <<<"$headers" || fail "the packaged program has no read-only relocations (relro)"
grep -qE 'FLAGS_1\).*\bNOW\b' <<<"$dynamic" || fail "the packaged program is not bound at load time (now)"
# The functions that the program's own code calls, in the build's copy that still has its
# symbols (a static program imports nothing, so its dynamic symbols tell nothing).
calls=$(objdump -d --no-show-raw-insn "$build/tagfold" |
  awk '/^[0-9a-f]+ <.*>:$/ { f = $2 } /\tcall / && f ~ /tagfold|<main>/ { print $NF }')
grep -q '__stack_chk_fail' <<<"$calls" || fail "the packaged program has no stack protection"
grep -qE '__[a-z_]+_chk\b' <<<"$calls" || fail "the packaged program calls no fortified function"

echo "== the archive: no debugging sections, notes or LTO streams"
archive=$work/libtagfold-dev/usr/lib/$multiarch/libtagfold.a
members=$(readelf -S -W "$archive")
grep -qE '\] \.(gnu\.lto_|gnu\.debuglto_|debug_|comment )' <<<"$members" &&
  fail "the packaged archive keeps sections that dh_strip removes"
# The names lie in an inline namespace of the string layout (tagfold::cxx11_abi::format).
grep -qE ' T _ZN7tagfold([0-9]+[a-z0-9_]+)?6format' <<<"$(nm "$archive" 2>/dev/null)" ||
  fail "the packaged archive defines no tagfold::format"

if command -v lintian >/dev/null 2>&1; then
  echo "== lintian"
  lintian_debs=()
  for package in "${packages[@]}"; do lintian_debs+=("$(deb_of "$package")"); done
  # Errors and warnings fail; information and pedantic notes are shown, and so are the
  # overrides with the reason the package gives. (With --show-overrides, --fail-on would
  # count the overridden tags too: the verdict is read from the output instead; status 2
  # is lintian's for tags found.)
  lint_status=0
  lint=$(lintian --allow-root --display-info --pedantic --show-overrides "${lintian_debs[@]}" 2>&1) || lint_status=$?
  echo "$lint"
  [ "$lint_status" -eq 0 ] || [ "$lint_status" -eq 2 ] || fail "lintian exited with status $lint_status"
  if grep -qE '^[EW]: ' <<<"$lint"; then
    fail "lintian finds errors or warnings in the packages"
  fi
else
  echo "== lintian is not installed: the packages are not linted"
fi

echo "== dpkg -i"
installs=()
for package in "${packages[@]}"; do installs+=("$(deb_of "$package")"); done
dpkg -i "${installs[@]}"

echo "== tagfold -v"
version_text=$(tagfold -v </dev/null 2>&1 >/dev/null) || fail "tagfold -v exited with status $?"
echo "$version_text"
[ "$(command -v tagfold)" = /usr/bin/tagfold ] || fail "tagfold on PATH is $(command -v tagfold), not /usr/bin/tagfold"
[ "$(sed -n 1p <<<"$version_text")" = "HTML prettyprinter tagfold version $upstream" ] || fail "unexpected version text"
document=$(printf '<p>Hello' | /usr/bin/tagfold -n) || fail "the installed program failed on a small input"
grep -q '^        <P>'$'\r''$' <<<"$document" || fail "the installed program wrote no indented <P> line"
# The installed program reads a project's .editorconfig (indent_size = 2 puts the P at
# level 2 four columns in).
mkdir -p "$work/project"
printf 'root = true\n[*.html]\nindent_size = 2\n' >"$work/project/.editorconfig"
printf '<p>Hello' >"$work/project/page.html"
document=$(/usr/bin/tagfold -n --editorconfig "$work/project/page.html") || fail "tagfold --editorconfig exited with status $?"
grep -q '^    <P>'$'\r''$' <<<"$document" || fail "the installed program did not take indent_size from .editorconfig"
if grep -qsE '^path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/*; then
  echo "dpkg excludes manual pages on this machine: manual pages not checked"
elif command -v man >/dev/null 2>&1; then
  for section in 1 3; do
    page=$(man -w "$section" tagfold) || fail "man -w $section tagfold finds no page"
    echo "man -w $section tagfold: $page"
    grep -q '^NAME' <<<"$(LC_ALL=C MANWIDTH=80 MANPAGER=cat PAGER=cat man "$section" tagfold 2>/dev/null)" ||
      fail "man $section tagfold shows no NAME section"
  done
else
  for page in /usr/share/man/man1/tagfold.1.gz /usr/share/man/man3/tagfold.3.gz; do
    [ -f "$page" ] || fail "no $page"
  done
fi

echo "== a program built against the installed library: find_package, then pkg-config"
# tests/consumer formats documents on eight threads; each must come out as the installed
# program writes it, with the same reports and status.
mkdir -p "$work/docs"
cp examples/*.html "$work/docs/"
printf '<p>one<p>two<ul><li>three' >"$work/docs/warnings.html"
for i in $(seq 12); do printf '<UL><LI>%s\n' "$i"; done >"$work/docs/too_deep.html"
consumed() {
  local label=$1 consumer=$2
  local out=$work/out-$label
  mkdir -p "$out"
  (cd "$work/docs" && "$consumer" "$out" ./*.html) || { fail "$label: the consumer failed"; return; }
  local n=0 file code
  for file in "$work"/docs/*.html; do
    code=0
    (cd "$work/docs" && /usr/bin/tagfold -n "./$(basename "$file")") >"$work/expected.out" 2>"$work/expected.err" || code=$?
    cmp -s "$work/expected.out" "$out/$n.out" || fail "$label: output of $(basename "$file") differs"
    cmp -s "$work/expected.err" "$out/$n.err" || fail "$label: reports of $(basename "$file") differ"
    [ "$(cat "$out/$n.status")" = "$code" ] || fail "$label: status of $(basename "$file") is $(cat "$out/$n.status"), not $code"
    n=$((n + 1))
  done
  echo "$label: $n documents as the installed program formats them"
}
if ! { cmake -S "$source/tests/consumer" -B "$work/consumer-build" -G Ninja -DCMAKE_BUILD_TYPE=Release &&
  cmake --build "$work/consumer-build"; } >"$work/consumer.log" 2>&1; then
  cat "$work/consumer.log"
  fail "the consumer does not build with find_package(tagfold)"
fi
grep -q "/usr/lib/$multiarch/cmake/tagfold" "$work/consumer-build/CMakeCache.txt" ||
  fail "find_package(tagfold) did not find the installed package"
[ -x "$work/consumer-build/consumer" ] && consumed find_package "$work/consumer-build/consumer"
if command -v pkg-config >/dev/null 2>&1; then
  # The language level is the program's own choice: the library needs C++20 or later.
  # shellcheck disable=SC2046
  g++ -std=c++20 -O2 -o "$work/consumer-pc" "$source/tests/consumer/consumer.cpp" $(pkg-config --cflags --libs tagfold) -pthread ||
    fail "the consumer does not build with pkg-config --cflags --libs tagfold"
  [ -x "$work/consumer-pc" ] && consumed pkg-config "$work/consumer-pc"
else
  echo "pkg-config is not installed: the pkg-config build is skipped"
fi

echo "== dpkg -r"
dpkg -r "${packages[@]}"
[ ! -e /usr/bin/tagfold ] || fail "/usr/bin/tagfold is still there after dpkg -r"
[ ! -e /usr/include/tagfold ] || fail "/usr/include/tagfold is still there after dpkg -r"
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q ' installed'; then
    fail "$package is still installed after dpkg -r"
  fi
done

if [ "$status" -eq 0 ]; then
  echo "packages $(paste -sd ' ' <<<"$wanted_debs"): complete, lint-clean, install, work and remove cleanly"
fi
exit "$status"
