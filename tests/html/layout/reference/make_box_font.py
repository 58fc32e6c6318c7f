#!/usr/bin/python3
"""Writes the box test font as TrueType: every character of U+0020..U+00FF
is a 1 em advance (ascent 0.8 em, descent 0.2 em, no line gap), a full square
except the space. The layout tests measure text with these metrics, so the
browser pages of reference/ use this font. Needs Debian's python3-fonttools.

    make_box_font.py OUT.ttf
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def square():
    pen = TTGlyphPen(None)
    pen.moveTo((0, -200))
    pen.lineTo((0, 800))
    pen.lineTo((1000, 800))
    pen.lineTo((1000, -200))
    pen.closePath()
    return pen.glyph()


def main(out):
    fb = FontBuilder(1000, isTTF=True)
    names = [".notdef", "space", "box"]
    fb.setupGlyphOrder(names)
    cmap = {cp: "box" for cp in range(0x21, 0x100)}
    cmap[0x20] = "space"
    cmap[0xA0] = "space"
    for cp in (0x2022, 0x25B6, 0x25B8, 0x25BE, 0x2026, 0x2013, 0x2014):
        cmap[cp] = "box"
    fb.setupCharacterMap(cmap)
    fb.setupGlyf({".notdef": square(), "space": TTGlyphPen(None).glyph(), "box": square()})
    fb.setupHorizontalMetrics({n: (1000, 0) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200, lineGap=0)
    fb.setupNameTable({"familyName": "Box", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, sTypoLineGap=0, usWinAscent=800,
                usWinDescent=200, sxHeight=800, sCapHeight=800)
    fb.setupPost()
    fb.save(out)


if __name__ == "__main__":
    main(sys.argv[1])
