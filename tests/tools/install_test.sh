#!/bin/sh
# Installs the build into a temporary prefix and converts the shipped example with the
# installed command, which must find its module with no environment variable.
# (installed_host_test.sh builds hosts against the installed tree.)
#   install_test.sh BUILD_DIR EXAMPLE BUILT_ILBM
set -eu
build="$1" example="$2" built="$3"
prefix="$(mktemp -d "${TMPDIR:-/tmp}/ilbm-install-XXXXXX")"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/ilbm lib/libiffpictures.so.0 lib/libilbmfilter.so.0 lib/libpxkernel.so.0 share/man/man1/ilbm.1.gz \
            include/ilbm-filter/host/host_records.h include/ilbm-filter/host/kernel.h \
            include/ilbm-filter/frame/result_codes.h include/ilbm-filter/frame/filter_api.h \
            lib/pkgconfig/ilbm-filter.pc lib/cmake/ilbm-filter/ilbm-filter-config.cmake \
            share/doc/ilbm-filter/copyright share/doc/ilbm-filter/changelog.gz; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
env -u ILBM_MODULE "$prefix/bin/ilbm" convert "$example" "$prefix/installed.png"
ILBM_MODULE= "$built" convert "$example" "$prefix/built.png"
cmp "$prefix/installed.png" "$prefix/built.png"
echo "installed and converted the example"
