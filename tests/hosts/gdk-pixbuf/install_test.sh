#!/bin/sh
# Installs the build into a temporary prefix and uses the installed loader as a desktop
# does: gdk-pixbuf-query-loaders lists it, gdk-pixbuf-thumbnailer makes a thumbnail
# through it with no ILBM_MODULE (it finds the installed module itself), and the
# installed MIME package names ILBM and CAT files, and the other pictures given,
# image/x-ilbm by their first bytes.
#   install_test.sh BUILD_DIR LOADER_DIR QUERY_LOADERS PRELOAD ILBM_FILE CAT_FILE [PICTURE...]
set -eu
build=$1 loader_dir=$2 query=$3 preload=$4 ilbm_file=$5 cat_file=$6
shift 6
for file in "$ilbm_file" "$cat_file" "$@"; do
  if [ ! -f "$file" ]; then
    echo "the sample files are missing: skipped" >&2
    exit 77
  fi
done
prefix="$(mktemp -d "${TMPDIR:-/tmp}/ilbm-pixbuf-install-XXXXXX")"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
loader="$prefix/$loader_dir/libpixbufloader-ilbm.so"
for file in "$loader" "$prefix/share/mime/packages/ilbm-filter.xml" \
            "$prefix/share/thumbnailers/ilbm-filter.thumbnailer"; do
  [ -e "$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
grep -q '^MimeType=image/x-ilbm;$' "$prefix/share/thumbnailers/ilbm-filter.thumbnailer"

# A sanitizer build's loader needs its runtime loaded first into system programs.
run() {
  if [ -n "$preload" ]; then
    env -u ILBM_MODULE LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0 "$@"
  else
    env -u ILBM_MODULE "$@"
  fi
}
run "$query" "$loader" > "$prefix/loaders.cache"
for file in "$ilbm_file" "$cat_file"; do
  GDK_PIXBUF_MODULE_FILE="$prefix/loaders.cache" run gdk-pixbuf-thumbnailer -s 128 "$file" "$prefix/thumbnail.png"
  [ -s "$prefix/thumbnail.png" ] || { echo "no thumbnail of $file" >&2; exit 1; }
  rm "$prefix/thumbnail.png"
done

update-mime-database "$prefix/share/mime"
mkdir "$prefix/none"
for file in "$ilbm_file" "$cat_file" "$@"; do
  cp "$file" "$prefix/unnamed.bin"  # no telling name: the magic decides
  type=$(XDG_DATA_DIRS="$prefix/share" XDG_DATA_HOME="$prefix/none" \
         gio info -a standard::content-type "$prefix/unnamed.bin" | sed -n 's/.*content-type: //p')
  [ "$type" = image/x-ilbm ] || { echo "$file is $type, not image/x-ilbm" >&2; exit 1; }
done
echo "installed the loader, made thumbnails and typed the files"
