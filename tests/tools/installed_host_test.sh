#!/bin/sh
# Installs the build into a temporary prefix and uses it as a C host's author would:
#   headers       every installed header compiles alone, as C99 and as C++11
#   pkg-config    the example host (examples/host) built with pkg-config
#   find_package  the same host built by its CMake project with find_package(ilbm-filter)
# Each host converts the shipped example to PPM byte for byte as `ilbm convert` does.
#   installed_host_test.sh MODE BUILD_DIR SOURCE_DIR BUILT_ILBM CC CXX [SANITIZERS]
# Exits 77 (skipped) when pkg-config is not installed.
set -eu
mode="$1" build="$2" source="$3" ilbm="$4" cc="$5" cxx="$6" sanitizers="${7:-}"
flags="-Wall -Wextra -Werror${sanitizers:+ -fsanitize=$sanitizers}"
example="$source/examples/example.iff"
if [ "$mode" = pkg-config ] && ! command -v pkg-config >/dev/null; then
  echo "skipped: pkg-config is not installed"
  exit 77
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/ilbm-host-XXXXXX")"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

# The host's PPM must be the command's.
converts_like_ilbm() {
  "$1" "$example" "$work/host.ppm"
  ILBM_MODULE= "$ilbm" convert "$example" "$work/ilbm.ppm"
  cmp "$work/ilbm.ppm" "$work/host.ppm"
  echo "$mode: the host's PPM is the one ilbm convert writes"
}

case "$mode" in
headers)
  for header in $(cd "$prefix/include" && find ilbm-filter -name '*.h' | sort); do
    printf '#include <%s>\n' "$header" > "$work/one.c"
    "$cc" -std=c99 -pedantic $flags -fsyntax-only -I"$prefix/include" "$work/one.c"
    "$cxx" -x c++ -std=c++11 -pedantic $flags -fsyntax-only -I"$prefix/include" "$work/one.c"
    echo "$header compiles as C99 and C++11"
  done ;;
pkg-config)
  export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
  module="$(pkg-config --variable=module ilbm-filter)"
  # shellcheck disable=SC2046 # the flags are words
  "$cc" -std=c99 $flags $(pkg-config --cflags ilbm-filter) -DILBM_FILTER_MODULE="\"$module\"" \
        "$source/examples/host/minimal_host.c" -o "$work/host" \
        $(pkg-config --libs ilbm-filter) -ldl -Wl,-rpath,"$prefix/lib"
  converts_like_ilbm "$work/host" ;;
find_package)
  cmake -S "$source/examples/host" -B "$work/host-build" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$flags" >/dev/null
  cmake --build "$work/host-build" >/dev/null
  converts_like_ilbm "$work/host-build/minimal_host" ;;
*)
  echo "unknown mode $mode" >&2
  exit 2 ;;
esac
