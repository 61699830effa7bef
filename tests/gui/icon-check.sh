#!/bin/sh
# The PNG that `cmake --install` puts in the icon theme must show the same
# pixels as MAINICON, the program's own icon. After changing the picture:
#   convert ui/resources/MainIcon.xpm ui/resources/vorn-wav-converter.png
set -eu
xpm=$1 png=$2
[ "$(identify -format '%wx%h' "$png")" = 32x32 ] || { echo "icon is not 32x32" >&2; exit 1; }
differing=$(compare -metric AE "$xpm" "$png" null: 2>&1) || true
if [ "$differing" != 0 ]; then
    echo "installed icon differs from MAINICON in $differing pixels" >&2
    exit 1
fi
