#!/usr/bin/env python3
"""Writes a board of the largest size the formats allow into FOLDER.

    make_board.py KIND FOLDER [HIGHEST]

KIND is "largest", "heavy" or "ranged"; HIGHEST is the highest conference number
(1000, the default, gives 1001 conferences; 250 and 500 give the quarter and the half
boards).

Every kind has 25 groups, each with a header file, a top header and a RIP header,
and 10 display files in the different modes (plain, colour, RIP, /CLS); the groups of
"largest" and "heavy" each include every conference:

  largest: every other group sorted (13 of 25), every name different, in an order
           that runs against the numbers so that the sort has work to do;
  heavy:   every other group sorted from the second on (12 of 25), the names drawn
           from a vocabulary of ten, so that about a hundred conferences share each
           name and the sorted groups are full of equal keys;
  ranged:  the names drawn from a vocabulary of three (over three hundred conferences
           share each name), every third group unsorted and the others sorted, and
           each group an include list of its own: four ranges and two single
           conferences that overlap one another, from a few hundred to all of the
           board's conferences, so that the groups differ in size and content.
"""
import os
import sys

VOCABULARY = [
    "Chat", "Files", "Games", "Amiga", "Sysop", "Zmodem", "Beta", "Music",
    "Programming", "Local",
]


def conference_name(kind, n, highest):
    if kind == "largest":
        return "Conference %04d of board" % (highest - n)
    if kind == "ranged":
        return VOCABULARY[(n * 5) % 3]
    return VOCABULARY[(n * 7) % len(VOCABULARY)]


def include_list(kind, g, highest):
    """The include list of group g (from 0)."""
    if kind != "ranged":
        return "0-%d" % highest
    # Four ranges and two singles; numbers of more than three digits only at the end.
    a = (g * 37) % 300
    b = (g * 91) % 500
    c = 600 + (g * 13) % 200
    items = ["%d-%d" % (a, a + 150 + g * 10), "%d" % ((g * 53) % 999),
             "%d-%d" % (b, b + 300), "%d" % ((g * 71) % 999),
             "%d-%d" % (c, c + 120), "%d-%d" % (min(990, 400 + g * 23), highest)]
    return ",".join(items)


def is_sorted(kind, g):
    if kind == "ranged":
        return g % 3 != 2
    return g % 2 == (0 if kind == "largest" else 1)


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in ("largest", "heavy", "ranged"):
        sys.exit(__doc__)
    kind, folder = sys.argv[1], sys.argv[2]
    highest = int(sys.argv[3]) if len(sys.argv) == 4 else 1000
    os.makedirs(os.path.join(folder, "DISP"), exist_ok=True)

    def write(name, data):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    mw = bytearray(1024)
    board = b"The Largest Board Of All 30 ch"
    mw[64] = len(board)
    mw[65:65 + len(board)] = board
    mw[803:805] = highest.to_bytes(2, "little")
    write("MAKEWILD.DAT", mw)

    cd = bytearray()
    for n in range(highest + 1):
        record = bytearray(600)
        text = conference_name(kind, n, highest).ljust(25)[:25].encode()
        record[0] = len(text)
        record[1:1 + len(text)] = text
        cd += record
    write("CONFDESC.DAT", cd)

    outputs = [
        "C:\\BBS\\DISP\\LIST1.TXT",
        "C:\\BBS\\DISP\\LIST2.BBS /COLOR",
        "C:\\BBS\\DISP\\LIST3.RIP",
        "C:\\BBS\\DISP\\LIST4.RIP /COLOR",
        "C:\\BBS\\DISP\\LIST5.BBS /COLOR /CLS",
        "C:\\BBS\\DISP\\LIST6.TXT /CLS",
        "C:\\BBS\\DISP\\LIST7.RIP /COLOR /CLS",
        "C:\\BBS\\DISP\\LIST8.BBS /COLOR",
        "C:\\BBS\\DISP\\LIST9.TXT",
        "C:\\BBS\\DISP\\LIST10.RIP",
    ]
    lines = ["OUTFILE=" + o for o in outputs]
    for g in range(25):
        letter = chr(ord("A") + g)
        sort = " /SORT" if is_sorted(kind, g) else ""
        lines.append("GROUP=Every Conference %02d%s /HEADER=%s /INCLUDE=%s" %
                     (g + 1, sort, letter, include_list(kind, g, highest)))
        write("AREALIST." + letter,
              b"@0E@  The conferences of group " + letter.encode() + b"@07@\r\n")
    write("AREALIST.CFG", ("\r\n".join(lines) + "\r\n").encode())
    write("AREALIST.TOP",
          b"@0F@Welcome to the largest board@07@\r\n@0B@Its conferences:@07@\r\n")
    write("AREALIST.RIP", b"!|1K|#|#|#\r\n")


if __name__ == "__main__":
    main()
