#!/usr/bin/env bash
# The installed library serves a program outside the tree: `cmake --install` into a
# temporary prefix, then tests/consumer built against it with find_package and with
# pkg-config, each as C++20 and as C++23, and each must say that the library it is linked
# with is the version of its headers and of the program, built as the C++ it asked for.
# A C++20 build of each formats documents from eight threads at once and must get, for
# every one, exactly what `tagfold -n FILE` writes and its exit status; so must the
# find_package build from standard input to standard output through the library's
# descriptor source and sink. Built as C++17 the
# consumer must stop at the header's message, and built with libstdc++'s other std::string
# layout it must fail to link.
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
# The consumer's own account, "LIBRARY HEADERS CPLUSPLUS": the versions are the program's,
# and it was built as the C++ it asked for (20 or 23; C++23 as any later value).
check_version() {
  local label=$1 consumer=$2 standard=$3
  local linked headers language
  read -r linked headers language < <("$consumer" --version)
  if [ "$linked" != "$version" ] || [ "$headers" != "$version" ]; then
    echo "FAIL: $label: tagfold::version() is \"$linked\", TAGFOLD_VERSION_STRING \"$headers\"; the program is $version"
    status=1
    return
  fi
  if { [ "$standard" = 20 ] && [ "$language" != 202002 ]; } || { [ "$standard" = 23 ] && [ "$language" -le 202002 ]; }; then
    echo "FAIL: $label: built as __cplusplus $language"
    status=1
    return
  fi
  echo "$label: linked with tagfold $linked, built as __cplusplus $language"
}

# What the program writes for each file, and its status.
mkdir -p "$work/expected"
n=0
for file in "${files[@]}"; do
  code=0
  "$program" -n "$file" >"$work/expected/$n.out" 2>"$work/expected/$n.err" || code=$?
  echo "$code" >"$work/expected/$n.status"
  n=$((n + 1))
done

# The folder OUT holds <n>.out, <n>.err and <n>.status as the program's for each file.
compare_with_program() {
  local label=$1 out=$2
  local n=0 failed=0
  for file in "${files[@]}"; do
    cmp -s "$work/expected/$n.out" "$out/$n.out" || { echo "FAIL: $label: output of $file differs"; failed=1; }
    cmp -s "$work/expected/$n.err" "$out/$n.err" || { echo "FAIL: $label: reports of $file differ"; failed=1; }
    cmp -s "$work/expected/$n.status" "$out/$n.status" ||
      { echo "FAIL: $label: status of $file is $(cat "$out/$n.status"), not $(cat "$work/expected/$n.status")"; failed=1; }
    n=$((n + 1))
  done
  [ "$failed" -eq 0 ] || status=1
  return "$failed"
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
  compare_with_program "$label" "$out" && echo "$label: ${#files[@]} documents from 8 threads, as the program formats them"
}

# Each file through the library's descriptor source and sink, from standard input to
# standard output and standard error.
check_streamed() {
  local label=$1 consumer=$2
  local out=$work/out-$label-streamed
  mkdir -p "$out"
  local n=0
  for file in "${files[@]}"; do
    local code=0
    # The file's name is given as the name in the reports; only out/ is written.
    # shellcheck disable=SC2094
    "$consumer" --stream "$file" <"$file" >"$out/$n.out" 2>"$out/$n.err" || code=$?
    echo "$code" >"$out/$n.status"
    n=$((n + 1))
  done
  compare_with_program "$label, streamed" "$out" &&
    echo "$label: ${#files[@]} documents from descriptor to descriptor, as the program formats them"
}

# The flag for C++23 this compiler knows.
cxx23=-std=c++23
echo 'int main() {}' | ${CXX:-c++} $cxx23 -x c++ -fsyntax-only - 2>/dev/null || cxx23=-std=c++2b

# 1. find_package(tagfold CONFIG) and tagfold::tagfold, as C++20 (the least the target asks
# for) and as C++23 (the consumer's choice, which the target leaves alone).
for standard in 20 23; do
  build_dir=$work/consumer-build-$standard
  asked=()
  [ "$standard" = 20 ] || asked=(-DCMAKE_CXX_STANDARD="$standard")
  "$cmake" -S "$source/tests/consumer" -B "$build_dir" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=$flags" "${asked[@]}" \
    >"$work/configure.log" || { cat "$work/configure.log"; exit 1; }
  "$cmake" --build "$build_dir" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
  check_version "find_package, C++$standard" "$build_dir/consumer" "$standard"
done
check find_package "$work/consumer-build-20/consumer"
check_streamed find_package "$work/consumer-build-20/consumer"

# 2. pkg-config --cflags --libs tagfold, which leaves the language level to the consumer.
if command -v pkg-config >/dev/null; then
  pc_flags=$(PKG_CONFIG_PATH="$(dirname "$(find "$prefix" -name tagfold.pc)")" pkg-config --cflags --libs tagfold)
  echo "pkg-config --cflags --libs tagfold: $pc_flags"
  case " $pc_flags " in
    *" -std="*) echo "FAIL: pkg-config's flags choose the language level"; status=1 ;;
  esac
  for standard in 20 23; do
    std=-std=c++20
    [ "$standard" = 20 ] || std=$cxx23
    # shellcheck disable=SC2086
    ${CXX:-c++} $std -O2 $flags -o "$work/consumer-pc-$standard" "$source/tests/consumer/consumer.cpp" $pc_flags -pthread
    check_version "pkg-config, C++$standard" "$work/consumer-pc-$standard" "$standard"
  done
  check pkg-config "$work/consumer-pc-20"
else
  echo "pkg-config missing: the pkg-config build is skipped"
fi

header=$(find "$prefix" -path '*/tagfold/tagfold.hpp')
includes=$(dirname "$(dirname "$header")")
archive=$(find "$prefix" -name libtagfold.a)

# 3. Before C++20 the header says what it needs.
# shellcheck disable=SC2086
if ${CXX:-c++} -std=c++17 $flags -I"$includes" -fsyntax-only "$source/tests/consumer/consumer.cpp" 2>"$work/cxx17.log"; then
  echo "FAIL: C++17: the consumer compiles"
  status=1
elif ! grep -q 'tagfold.hpp needs C++20 or later' "$work/cxx17.log"; then
  echo "FAIL: C++17: the compile fails without the header's own message:"
  head -5 "$work/cxx17.log"
  status=1
else
  echo "C++17: the compile stops: $(grep -m1 -o 'tagfold.hpp needs C++20 or later[^"]*' "$work/cxx17.log")"
fi

# 4. Built with libstdc++'s other std::string layout, the consumer compiles but does not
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
