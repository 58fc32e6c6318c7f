#!/usr/bin/env bash
# Makes the reference boxes in golden/ with headless Chromium (Debian package
# chromium) and the box font (make_box_font.py): every element with an id in
# each page of this folder, its border box as "id x y width height" in CSS
# pixels at an 800 px wide window. Rerun after changing a page; the boxes are
# committed so the test needs no browser.
#
#   tests/html/layout/reference/make_goldens.sh [NAME...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 "$here/make_box_font.py" "$tmp/box.ttf"
for page in "$here"/*.html; do
  name="$(basename "$page" .html)"
  if [[ $# -gt 0 && ! " $* " =~ " $name " ]]; then continue; fi
  {
    echo '<!DOCTYPE html><style>@font-face{font-family:Box;src:url(box.ttf)}'
    echo 'html{font-family:Box;font-size:16px}</style>'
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
  const out = document.createElement('pre');
  out.id = '__boxes';
  out.textContent = lines.join('\n');
  document.body.appendChild(out);
});
</script>
SCRIPT
  } > "$tmp/$name.html"
  chromium --headless --no-sandbox --disable-gpu --window-size=800,600 --virtual-time-budget=2000 \
    --dump-dom "file://$tmp/$name.html" 2>/dev/null |
    /usr/bin/python3 -c '
import html, re, sys
m = re.search(r"<pre id=\"__boxes\">(.*?)</pre>", sys.stdin.read(), re.S)
sys.stdout.write(html.unescape(m.group(1)) + "\n" if m else "")' > "$here/golden/$name.txt"
  echo "golden/$name.txt ($(wc -l < "$here/golden/$name.txt") boxes)"
done
