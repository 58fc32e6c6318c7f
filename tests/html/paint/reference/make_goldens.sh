#!/usr/bin/env bash
# Makes the reference pictures in golden/ with headless Chromium (Debian
# package chromium): each document of documents.list at its width, taken
# at least 600 px high (short headless windows show only part of the page)
# and cropped to its height. Rerun after changing a document; the pictures
# are committed so the test needs no browser.
#
#   tests/html/paint/reference/make_goldens.sh [NAME...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$here/golden"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

while read -r name width height kind; do
  [[ -z "$name" || "$name" == \#* ]] && continue
  if [[ $# -gt 0 && ! " $* " =~ " $name " ]]; then continue; fi
  window=$(( height > 600 ? height : 600 ))
  chromium --headless --no-sandbox --hide-scrollbars --force-device-scale-factor=1 \
    --window-size="$width,$window" --screenshot="$tmp/$name.png" \
    "file://$here/$name.html" >/dev/null 2>&1
  python3 "$here/crop_png.py" "$tmp/$name.png" "$here/golden/$name.png" "$width" "$height"
  echo "golden/$name.png ($width x $height, $kind)"
done < "$here/documents.list"
