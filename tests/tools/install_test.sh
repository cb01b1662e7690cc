#!/bin/sh
# Installs the build into a temporary prefix and converts the shipped example with the
# installed command, which must find its module with no environment variable; a host
# compiles against the installed headers.
#   install_test.sh BUILD_DIR EXAMPLE BUILT_ILBM CXX
set -eu
build="$1" example="$2" built="$3" cxx="$4"
prefix="$(mktemp -d "${TMPDIR:-/tmp}/ilbm-install-XXXXXX")"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/ilbm lib/libiffpictures.so lib/libilbmfilter.so lib/libpxkernel.so share/man/man1/ilbm.1 \
            include/ilbm-filter/host/host_records.h include/ilbm-filter/host/kernel.h \
            include/ilbm-filter/frame/result_codes.h include/ilbm-filter/frame/filter_api.h; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
env -u ILBM_MODULE "$prefix/bin/ilbm" convert "$example" "$prefix/installed.png"
ILBM_MODULE= "$built" convert "$example" "$prefix/built.png"
cmp "$prefix/installed.png" "$prefix/built.png"
cat > "$prefix/host.cpp" <<'CPP'
#include "frame/filter_api.h"
#include "frame/result_codes.h"
#include "host/kernel.h"
int main() { return sizeof(InfoRequest) > 0 && RESULT_OK == 1 ? 0 : 1; }
CPP
"$cxx" -std=c++20 -fsyntax-only -I"$prefix/include/ilbm-filter" "$prefix/host.cpp"
echo "installed and converted the example"
