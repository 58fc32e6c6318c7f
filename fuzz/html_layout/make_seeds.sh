#!/bin/sh
# Writes the layout fuzzers' seed corpus into DIR: the page of every layout
# golden case (the text after each #data line of tests/html/layout/goldens/),
# every Chromium reference page, the detail-page fixture, and the committed
# seeds of both layout fuzzers (seeds/ beside this script).
#   fuzz/html_layout/make_seeds.sh build/fuzz/layout_corpus
set -eu
dir=${1:?usage: make_seeds.sh DIR}
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$dir"
for golden in "$root"/tests/html/layout/goldens/*.txt; do
  awk -v out="$dir/$(basename "$golden" .txt)" '
    /^#data$/ { n++; inside = 1; next }
    /^#/ { inside = 0; next }
    inside { print > (out "_" n ".html") }' "$golden"
done
cp "$root"/tests/html/layout/reference/*.html "$dir"/
cp "$root"/tests/html/dom/fixtures/detail_page.html "$dir"/ 2>/dev/null || true
for seeds in "$root"/fuzz/html_layout/seeds/*; do
  for f in "$seeds"/*; do cp "$f" "$dir/$(basename "$seeds")_$(basename "$f")"; done
done
