#!/usr/bin/env bash
# The installed library serves a program outside the tree: `cmake --install` into a
# temporary prefix, then tests/consumer built against it twice, with find_package and
# with pkg-config. Each build formats documents from eight threads at once and must get,
# for every one, exactly what `tagfold -n FILE` writes and its exit status, and each says
# that the library it is linked with is the version of its headers and of the program.
# Usage: check_consumer.sh CMAKE BUILD_DIR CONFIG SOURCE_DIR [COMPILER_FLAGS]
set -euo pipefail
cmake=$1
build=$2
config=$3
source=$4
flags=${5:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DESTDIR
prefix=$work/prefix
"$cmake" --install "$build" --config "$config" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log"; exit 1; }
program=$prefix/bin/tagfold

# Documents: the examples, the fuzz seeds, and a few that warn or end early.
mkdir -p "$work/docs"
cp "$source"/examples/*.html "$source"/tests/fuzz/seeds/*.html "$work/docs/"
printf '<p>one<p>two<ul><li>three' >"$work/docs/warnings.html"
printf '<A HREF="x>y</A>\n<p>\n\n<H1>z</H1>' >"$work/docs/quotes.html"
for i in $(seq 12); do printf '<UL><LI>%s\n' "$i"; done >"$work/docs/too_deep.html"
printf '<DL><XX>' >"$work/docs/bad_item.html"
head -c 300000 /dev/urandom >"$work/docs/random.html"
cd "$work/docs"
files=(*.html)

# The version the installed program gives, as "0.11".
version=$("$program" -v </dev/null 2>&1 >/dev/null | sed -n '1s/.* version //p')

status=0
# The consumer's own account: "LIBRARY HEADERS CPLUSPLUS".
check_version() {
  local label=$1 consumer=$2
  local linked headers language
  read -r linked headers language < <("$consumer" --version)
  if [ "$linked" != "$version" ] || [ "$headers" != "$version" ]; then
    echo "FAIL: $label: tagfold::version() is \"$linked\", TAGFOLD_VERSION_STRING \"$headers\"; the program is $version"
    status=1
    return
  fi
  echo "$label: linked with tagfold $linked, built as __cplusplus $language"
}

check() {
  local label=$1 consumer=$2
  local out=$work/out-$label
  mkdir -p "$out"
  if ! "$consumer" "$out" "${files[@]}"; then
    echo "FAIL: $label: the consumer failed"
    status=1
    return
  fi
  local n=0
  for file in "${files[@]}"; do
    local code=0
    "$program" -n "$file" >"$work/expected.out" 2>"$work/expected.err" || code=$?
    cmp -s "$work/expected.out" "$out/$n.out" || { echo "FAIL: $label: output of $file differs"; status=1; }
    cmp -s "$work/expected.err" "$out/$n.err" || { echo "FAIL: $label: reports of $file differ"; status=1; }
    [ "$(cat "$out/$n.status")" = "$code" ] || { echo "FAIL: $label: status of $file is $(cat "$out/$n.status"), not $code"; status=1; }
    n=$((n + 1))
  done
  [ "$status" -ne 0 ] || echo "$label: ${#files[@]} documents from 8 threads, as the program formats them"
}

# 1. find_package(tagfold CONFIG) and tagfold::tagfold.
"$cmake" -S "$source/tests/consumer" -B "$work/consumer-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=$flags" >"$work/configure.log" ||
  { cat "$work/configure.log"; exit 1; }
"$cmake" --build "$work/consumer-build" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
check_version find_package "$work/consumer-build/consumer"
check find_package "$work/consumer-build/consumer"

# 2. pkg-config --cflags --libs tagfold.
if command -v pkg-config >/dev/null; then
  # shellcheck disable=SC2046,SC2086
  ${CXX:-c++} -O2 $flags -o "$work/consumer-pc" "$source/tests/consumer/consumer.cpp" \
    $(PKG_CONFIG_PATH="$(dirname "$(find "$prefix" -name tagfold.pc)")" pkg-config --cflags --libs tagfold) -pthread
  check_version pkg-config "$work/consumer-pc"
  check pkg-config "$work/consumer-pc"
else
  echo "pkg-config missing: the pkg-config build is skipped"
fi

header=$(find "$prefix" -path '*/tagfold/tagfold.hpp')
includes=$(dirname "$(dirname "$header")")
archive=$(find "$prefix" -name libtagfold.a)

# 3. Built with libstdc++'s other std::string layout, the consumer compiles but does not
# link: the library's names are in a namespace of the layout's own.
abi=$(echo '#include <string>' | ${CXX:-c++} -std=c++20 -x c++ -dM -E - 2>/dev/null |
  sed -n 's/^#define _GLIBCXX_USE_CXX11_ABI //p')
if [ "$abi" = 1 ]; then
  # shellcheck disable=SC2086
  if ! ${CXX:-c++} -std=c++20 -D_GLIBCXX_USE_CXX11_ABI=0 $flags -I"$includes" -c \
    -o "$work/consumer-old-abi.o" "$source/tests/consumer/consumer.cpp" 2>"$work/old-abi.log"; then
    echo "FAIL: old string layout: the consumer does not compile"
    cat "$work/old-abi.log"
    status=1
  # shellcheck disable=SC2086
  elif ${CXX:-c++} $flags -o "$work/consumer-old-abi" "$work/consumer-old-abi.o" "$archive" -pthread \
    2>"$work/old-abi.log"; then
    echo "FAIL: old string layout: the consumer links with the library (and would misread its strings)"
    status=1
  elif ! grep -q 'tagfold::old_abi::' "$work/old-abi.log"; then
    echo "FAIL: old string layout: the link fails, but not for want of tagfold::old_abi names:"
    cat "$work/old-abi.log"
    status=1
  else
    echo "old string layout: the consumer compiles and fails to link: $(grep -m1 -o 'undefined reference to .tagfold::old_abi::[a-z]*' "$work/old-abi.log")"
  fi
else
  echo "the standard library has one string layout: the old-layout build is skipped"
fi
exit "$status"
