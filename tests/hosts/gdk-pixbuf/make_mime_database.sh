#!/bin/sh
# Makes a private MIME database of the loader's MIME package alone, as
# update-mime-database makes one; the tests put its folder before the system's in
# XDG_DATA_DIRS, so that GLib types files (and gdk-pixbuf picks its loader) by the
# package as installed.
# Usage: make_mime_database.sh PACKAGE_XML DATA_DIR
set -eu
package=$1 data=$2
rm -rf "$data/mime"
mkdir -p "$data/mime/packages"
cp "$package" "$data/mime/packages/"
update-mime-database "$data/mime"
[ -s "$data/mime/magic" ]
