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
  const out = document.createElement('pre');
  out.id = '__boxes';
  out.textContent = lines.join('\n');
  document.body.appendChild(out);
});
</script>
SCRIPT
  } > "$tmp/$name.html"
  chrome "$window" "$tmp/$name.html" |
    CHROMIUM="$(chromium --version 2>/dev/null)" /usr/bin/python3 -c '
import html, os, re, sys
m = re.search(r"<pre id=\"__boxes\">(.*?)</pre>", sys.stdin.read(), re.S)
sys.stdout.write("# " + os.environ["CHROMIUM"] + "\n" + html.unescape(m.group(1)) + "\n" if m else "")' > "$out/$name.txt"
  echo "golden/$name.txt ($(grep -vc '^#' "$out/$name.txt") boxes)"
  if [[ $check == 1 ]] &&
    ! diff <(grep -v '^#' "$here/golden/$name.txt") <(grep -v '^#' "$out/$name.txt"); then
    echo "golden/$name.txt differs from a fresh run" >&2
    failed=1
  fi
done
exit "${failed:-0}"
