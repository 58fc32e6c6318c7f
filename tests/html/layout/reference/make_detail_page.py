#!/usr/bin/python3
"""Writes detail_page.html, detail_history.html and detail_error.html from the
engine's detail-page fixture (tests/html/dom/fixtures/detail_page.html): the
certificate tab with 300 history rows, the history tab with an opened detail card, and the
certificate tab of a failed check. Every element of the body gets an id when
it has none ("d1", "d2", ... in document order), so that the reference test
compares all of its boxes. Rerun when the fixture changes, then
make_goldens.sh detail_page detail_history detail_error.

    make_detail_page.py
"""
import os
import re

here = os.path.dirname(os.path.abspath(__file__))
src = os.path.join(here, "../../dom/fixtures/detail_page.html")
text = open(src, encoding="utf-8").read()
head, body = text.split("<body>", 1)
count = 0


def tag(m):
    global count
    attrs = m.group(2)
    if re.search(r"\bid=", attrs):
        return m.group(0)
    count += 1
    return '<%s id="%s%d"%s>' % (m.group(1), prefix, count, attrs)


def with_ids(html, id_prefix):
    global count, prefix
    count, prefix = 0, id_prefix
    return re.sub(r"<([a-zA-Z][a-zA-Z0-9]*)((?:\s[^>]*)?)>", tag, html)


def write(name, html):
    with open(os.path.join(here, name), "w", encoding="utf-8") as out:
        out.write(html)




def repeat_history(html, rows):
    """The history rows (one line each) repeated to `rows` rows, renumbered,
    as the engine's tests and benchmarks build the 300-row page."""
    lines = re.findall(r'<tr id="hist-\d+".*\n', html)
    start = html.index(lines[0])
    end = html.index(lines[-1]) + len(lines[-1])
    out = [re.sub(r'hist-\d+', "hist-%d" % i, lines[i % len(lines)], count=1)
           for i in range(rows)]
    return html[:start] + "".join(out) + html[end:]


# The certificate tab with its history repeated to 300 rows.
write("detail_page.html", head + "<body>" + with_ids(repeat_history(body, 300), "d"))

# The history tab with a row opened to its detail card, and the certificate
# tab of a host whose check failed; the card's rule is the one the program
# writes now.
card_rule = (".detail-card { border: 1px solid #E5E7EB; border-radius: 6px; background: #F9FAFB;"
             " padding: 6px 10px; margin: 4px 8px 4px 28px; position: relative; }"
             ".detail-card .fields td.label { width: 100px; }")
head = head.replace("</style>", card_rule + "</style>")
header = body[: body.index('<div class="tabs">')]
tabs = ('<div class="tabs"><div id="tab-cert" class="tab">Certificate</div>'
        '<div id="tab-history" class="tab active">History</div></div>')
table = body[body.index('<table class="history">'):]
rows = re.findall(r"<tr id=\"hist-.*?</tr>", table)
card = ('<tr><td colspan="6"><div class="detail-card"><table class="fields">'
        '<tr><td class="label">Issuer</td><td>CN=Example Issuing CA 2, O=Example Trust Services</td></tr>'
        '<tr><td class="label">SANs</td><td>mail.example.org, smtp.example.org</td></tr>'
        '<tr><td class="label">Valid to</td><td>11 Mar 2027 23:59</td></tr>'
        '<tr><td class="label">TLS version</td><td>TLS 1.3</td></tr>'
        '<tr><td class="label" style="color: #EF4444;">Error</td>'
        '<td style="color: #EF4444;">The connection was reset by the peer</td></tr>'
        "</table></div></td></tr>")
history = table[: table.index("<tr id=")] + "".join(rows[:3]) + card + "".join(rows[3:12]) + "</table>"
write("detail_history.html", head + "<body>" + with_ids(header + tabs + history, "h") + "</body></html>")
fields = body[body.index('<div class="section-head">'): body.index('<table class="history">')]
error = ('<div class="error-head">Error</div><div class="error-text">Connection refused by '
         "mail.example.org:443 after 3 attempts; the last attempt timed out after 10 s.</div>")
write("detail_error.html", head + "<body>" + with_ids(header + body[body.index('<div class="tabs">'):
      body.index('<div class="section-head">')] + fields + error, "e") + "</body></html>")
