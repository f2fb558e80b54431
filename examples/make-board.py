#!/usr/bin/env python3
"""Writes the sample board under examples/board/: drive C of a small Wildcat board.

    examples/board/WC30/MAKEWILD.DAT   board name and highest conference number
    examples/board/WC30/CONFDESC.DAT   one 600-byte record per conference
    examples/board/WC30/AREALIST.CFG   four display files, six groups
    examples/board/WC30/AREALIST.TOP   the top header of the display files
    examples/board/WC30/AREALIST.L     the header of the local group

Run it from anywhere: python3 examples/make-board.py
"""
import os

BOARD_NAME = "Harbour Lights BBS"
HIGHEST_CONFERENCE = 250

CONFERENCES = {
    # Local areas
    0: "Main Board", 1: "Sysop Chat", 2: "New Users", 3: "Bulletins & Announcements",
    4: "Buy & Sell", 5: "Town Hall", 6: "Harbour Events", 7: "Fishing Reports",
    8: "Weather Watch", 9: "Trivia Night", 10: "Movie Reviews", 11: "Music Lovers",
    12: "Sports Talk", 13: "Food & Recipes", 14: "Pets Corner",
    # Programming
    20: "C Programming", 21: "Pascal & Delphi", 22: "Assembly Language",
    23: "BASIC Corner", 24: "dBase & Clipper", 25: "Windows Coding", 26: "Game Design",
    27: "Unix & Linux", 28: "Networking", 29: "Modems & Comms", 30: "Databases",
    31: "BBS Software Development",
    # Echo areas
    100: "International Chat", 101: "Amateur Radio", 102: "Astronomy", 103: "Genealogy",
    104: "Science Fiction", 105: "Computer Help", 106: "OS/2 Users", 107: "Amiga Forum",
    108: "Atari ST", 109: "Macintosh", 110: "Hardware Swap", 111: "Shareware News",
    112: "Virus Alerts", 113: "Gardening", 114: "Model Railways", 115: "Photography",
    116: "Chess Club", 117: "Writers Guild", 118: "History Buffs", 119: "Travel Tales",
    # File areas
    200: "Uploads", 201: "Utilities", 202: "Archivers", 203: "Communications",
    204: "Games", 205: "Graphics", 206: "Text Files", 207: "Windows Files",
    208: "OS/2 Files", 209: "Door Programs", 210: "Source Code", 211: "Fonts",
    212: "Music Files", 213: "Magazines", 214: "Sysop Files",
}

CONFIGURATION = """\
; AREALIST.CFG of the Harbour Lights sample board
; Display files: the colour list with a clear-screen code, a plain copy, the RIP
; variant, and a second colour copy without the clear-screen code (every display
; file lists all the groups).
OUTFILE=C:\\WC30\\DISP\\CONFLIST.BBS /COLOR /CLS
OUTFILE=C:\\WC30\\DISP\\CONFLIST.TXT
OUTFILE=C:\\WC30\\DISP\\CONFLIST.RIP /COLOR
OUTFILE=C:\\WC30\\DISP\\ECHOLIST.BBS /COLOR

GROUP=Local Conferences /HEADER=L /INCLUDE=0-9
GROUP=Community /INCLUDE=10-14
GROUP=Programming /SORT /INCLUDE=20-31
GROUP=International Echoes /SORT /INCLUDE=100-119
GROUP=File Areas /INCLUDE=200-214
GROUP=Hobbies & Interests /SORT /INCLUDE=7,8, 101-103, 113-116
"""

TOP_HEADER = """\
@0F@          Welcome to @0E@Harbour Lights BBS@0F@ - the conferences of the board
@07@          Join a conference with @0B@J@07@ and its number at the main menu.
"""

LOCAL_HEADER = """\
@0A@  Local conferences stay on this board; they are not sent to other systems.
"""


def board_configuration():
    data = bytearray(1024)
    name = BOARD_NAME.encode("cp437")
    data[64] = len(name)
    data[65:65 + len(name)] = name
    data[803:805] = HIGHEST_CONFERENCE.to_bytes(2, "little")
    return bytes(data)


def conference_descriptions():
    data = bytearray()
    for number in range(HIGHEST_CONFERENCE + 1):
        record = bytearray(600)
        name = CONFERENCES.get(number, "").encode("cp437")
        record[0] = len(name)
        record[1:1 + len(name)] = name
        data += record
    return bytes(data)


def dos_text(text):
    return text.replace("\n", "\r\n").encode("cp437")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = os.path.join(here, "board", "WC30")
    os.makedirs(folder, exist_ok=True)
    files = {
        "MAKEWILD.DAT": board_configuration(),
        "CONFDESC.DAT": conference_descriptions(),
        "AREALIST.CFG": dos_text(CONFIGURATION),
        "AREALIST.TOP": dos_text(TOP_HEADER),
        "AREALIST.L": dos_text(LOCAL_HEADER),
    }
    for name, content in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(content)


if __name__ == "__main__":
    main()
