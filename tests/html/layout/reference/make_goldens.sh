#!/usr/bin/env bash
# Makes the reference boxes in golden/ with headless Chromium (Debian package
# chromium) and the box font (make_box_font.py): every element with an id in
# each page of this folder, its border box as "id x y width height" in CSS
# pixels in an 800 x 600 viewport. Rerun after changing a page; the boxes are
# committed so the test needs no browser. With --check the boxes are made
# afresh and compared with the committed ones (the opt-in CTest label
# "browser"); exit 1 when they differ.
#
#   tests/html/layout/reference/make_goldens.sh [--check] [NAME...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
out="$here/golden"
check=0
if [[ "${1:-}" == --check ]]; then
  check=1
  out="$tmp/golden"
  mkdir "$out"
  shift
fi
/usr/bin/python3 "$here/make_box_font.py" "$tmp/box.ttf"
chrome() {
  chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --force-device-scale-factor=1 \
    --window-size="800,$1" --virtual-time-budget=2000 --dump-dom "file://$2" 2>/dev/null
}
# Headless windows keep part of their height for the browser's own frame:
# find the window height that gives an 800 x 600 viewport.
echo '<script>document.write("<p>viewport " + innerHeight + "</p>")</script>' > "$tmp/probe.html"
inner="$(chrome 600 "$tmp/probe.html" | sed -n 's/.*viewport \([0-9]*\).*/\1/p')"
window=$((1200 - inner))
if [[ "$(chrome "$window" "$tmp/probe.html" | sed -n 's/.*viewport \([0-9]*\).*/\1/p')" != 600 ]]; then
  echo "cannot get a 600 px high viewport" >&2
  exit 1
fi
for page in "$here"/*.html; do
  name="$(basename "$page" .html)"
  if [[ $# -gt 0 && ! " $* " =~ " $name " ]]; then continue; fi
  {
    # A page without a doctype stays in quirks mode, as the program's own
    # pages do.
    if grep -qi '<!DOCTYPE html>' "$page"; then echo '<!DOCTYPE html>'; fi
    echo '<style>@font-face{font-family:Box;src:url(box.ttf)}'
    echo 'html{font-family:Box !important;font-size:16px}'
    echo 'body,body *{font-family:Box !important}</style>'
    sed 's/<!DOCTYPE html>//I' "$page"
    cat <<'SCRIPT'
<script>
document.fonts.ready.then(() => {
  const lines = [];
  for (const e of document.querySelectorAll('[id]')) {
    const r = e.getBoundingClientRect();
    const f = (v) => String(Math.round(v * 100) / 100);
    lines.push([e.id, f(r.x + scrollX), f(r.y + scrollY), f(r.width), f(r.height)].join(' '));
  }
  // Pages that ask for it: the element under every point of a 20 px grid
  // over the viewport, as its nearest id ("-" for none).
  const hits = [];
  if (document.documentElement.innerHTML.includes('reference: hits')) {
    for (let y = 10; y < 600; y += 20) {
      for (let x = 10; x < 800; x += 20) {
        let e = document.elementFromPoint(x, y);
        while (e && !e.id) e = e.parentElement;
        hits.push(x + ' ' + y + ' ' + (e ? e.id : '-'));
      }
    }
  }
  const out = document.createElement('pre');
  out.id = '__boxes';
  out.textContent = lines.join('\n');
  const hitsOut = document.createElement('pre');
  hitsOut.id = '__hits';
  hitsOut.textContent = hits.join('\n');
  document.body.append(out, hitsOut);
});
</script>
SCRIPT
  } > "$tmp/$name.html"
  chrome "$window" "$tmp/$name.html" > "$tmp/$name.dom"
  for part in boxes hits; do
    CHROMIUM="$(chromium --version 2>/dev/null)" /usr/bin/python3 -c '
import html, os, re, sys
m = re.search(r"<pre id=\"__%s\">(.*?)</pre>" % sys.argv[1], sys.stdin.read(), re.S)
if m and m.group(1):
    sys.stdout.write("# " + os.environ["CHROMIUM"] + "\n" + html.unescape(m.group(1)) + "\n")' \
      "$part" < "$tmp/$name.dom" > "$tmp/$name.$part"
  done
  cp "$tmp/$name.boxes" "$out/$name.txt"
  echo "golden/$name.txt ($(grep -vc '^#' "$out/$name.txt") boxes)"
  if [[ -s "$tmp/$name.hits" ]]; then
    cp "$tmp/$name.hits" "$out/$name.hits"
    echo "golden/$name.hits ($(grep -vc '^#' "$out/$name.hits") points)"
  fi
  if [[ $check == 1 ]]; then
    for f in "$name.txt" "$name.hits"; do
      [[ -e "$here/golden/$f" || -e "$out/$f" ]] || continue
      if ! diff <(grep -vs '^#' "$here/golden/$f") <(grep -vs '^#' "$out/$f"); then
        echo "golden/$f differs from a fresh run" >&2
        failed=1
      fi
    done
  fi
done
exit "${failed:-0}"
