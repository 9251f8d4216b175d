#!/usr/bin/env python3
"""Draws the pictures of the help package (logo.png, Quorix.png, Telegram.png).

Needs only ImageMagick's convert and the DejaVu fonts of Debian 12
(fonts-dejavu-core). Run from anywhere; the PNGs land beside this script's
parent folder, resources/help/. Dates and other metadata are stripped so that
a rerun gives the same bytes for the same drawing.
"""

import pathlib
import subprocess

HELP_DIR = pathlib.Path(__file__).resolve().parent.parent
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

BLUE = "#1f4e79"
LIGHT_BLUE = "#dce9f5"
ORANGE = "#e8772e"
GREY = "#5a5a5a"
GREEN = "#2e7d32"


def convert(args, target):
    subprocess.run(
        # 8 bits per channel: 16-bit pictures take the help search twice as long to render.
        ["convert", *args, "-strip", "-depth", "8", "-define", "png:exclude-chunks=date,time",
         "PNG32:" + str(HELP_DIR / target)],
        check=True)


def icon_draw(size):
    """Drawing primitives of the app icon on a size x size canvas: a globe
    (the internet) watched by an orange ring with a pointer (the query)."""
    s = size / 256.0

    def p(v):
        return f"{v * s:.1f}"

    return [
        "-fill", BLUE, "-stroke", "none",
        "-draw", f"roundrectangle {p(8)},{p(8)} {p(248)},{p(248)} {p(44)},{p(44)}",
        "-fill", "none", "-stroke", "white", "-strokewidth", p(10),
        "-draw", f"circle {p(128)},{p(128)} {p(128)},{p(48)}",
        "-strokewidth", p(7),
        "-draw", f"ellipse {p(128)},{p(128)} {p(34)},{p(80)} 0,360",
        "-draw", f"line {p(48)},{p(128)} {p(208)},{p(128)}",
        "-draw", f"line {p(60)},{p(88)} {p(196)},{p(88)}",
        "-draw", f"line {p(60)},{p(168)} {p(196)},{p(168)}",
        "-stroke", ORANGE, "-strokewidth", p(14),
        "-draw", f"arc {p(24)},{p(24)} {p(232)},{p(232)} 205,325",
        "-fill", ORANGE, "-stroke", "none",
        "-draw", f"polygon {p(212)},{p(42)} {p(238)},{p(96)} {p(178)},{p(88)}",
    ]


def draw_logo():
    # Drawn four times larger and scaled down for smooth edges.
    convert(["-size", "256x256", "xc:none", *icon_draw(256), "-resize", "48x48"], "logo.png")


def box(x, y, w, h, fill, stroke, title, lines, title_size=17, line_size=14):
    cmds = [
        "-fill", fill, "-stroke", stroke, "-strokewidth", "2",
        "-draw", f"roundrectangle {x},{y} {x + w},{y + h} 10,10",
        "-stroke", "none", "-fill", BLUE, "-font", FONT_BOLD, "-pointsize", str(title_size),
        "-draw", f"text {x + 12},{y + 26} '{title}'",
        "-fill", GREY, "-font", FONT, "-pointsize", str(line_size),
    ]
    for i, line in enumerate(lines):
        cmds += ["-draw", f"text {x + 12},{y + 50 + i * 20} '{line}'"]
    return cmds


def arrow(x1, y1, x2, y2, colour=GREY, label=None, label_at=None):
    # Straight arrow with a filled head at (x2, y2); only horizontal or
    # vertical arrows are needed here.
    if y1 == y2:
        d = 1 if x2 > x1 else -1
        head = f"polygon {x2},{y2} {x2 - 12 * d},{y2 - 6} {x2 - 12 * d},{y2 + 6}"
        end = (x2 - 10 * d, y2)
    else:
        d = 1 if y2 > y1 else -1
        head = f"polygon {x2},{y2} {x2 - 6},{y2 - 12 * d} {x2 + 6},{y2 - 12 * d}"
        end = (x2, y2 - 10 * d)
    cmds = [
        "-stroke", colour, "-strokewidth", "3", "-fill", "none",
        "-draw", f"line {x1},{y1} {end[0]},{end[1]}",
        "-stroke", "none", "-fill", colour, "-draw", head,
    ]
    if label:
        cmds += ["-fill", GREY, "-font", FONT, "-pointsize", "13",
                 "-draw", f"text {label_at[0]},{label_at[1]} '{label}'"]
    return cmds


def draw_quorix():
    """The idea of the program: ask an echo page for the public address,
    and on a change tell every configured channel. 500 pixels wide: the page
    view is about 528 pixels wide when the help window first opens."""
    cmds = ["-size", "500x290", "xc:white"]
    # The tool itself, with its icon.
    cmds += box(12, 40, 132, 150, LIGHT_BLUE, BLUE, "Quorix", ["fragt alle", "10 s bis 60 min"])
    cmds += ["(", "-size", "256x256", "xc:none", *icon_draw(256), "-resize", "64x64", ")",
             "-geometry", "+46+118", "-composite"]
    # The echo page on the internet.
    cmds += box(200, 40, 130, 80, "#fff4e5", ORANGE, "Echo-Seite", ["im Internet"])
    cmds += arrow(144, 62, 198, 62, label="GET", label_at=(156, 54))
    cmds += arrow(200, 100, 146, 100, colour=ORANGE)
    cmds += ["-fill", ORANGE, "-font", FONT_BOLD, "-pointsize", "15",
             "-draw", "text 152,140 '203.0.113.7'"]
    # The channels that hear of a change.
    channels = ["Ereignisprotokoll", "Tagesdatei", "Programm starten", "MQTT", "Telegram",
                "Datenbank"]
    cmds += ["-stroke", GREEN, "-strokewidth", "3", "-draw", "line 144,180 350,180",
             "-stroke", "none", "-fill", GREEN, "-font", FONT_BOLD, "-pointsize", "14",
             "-draw", "text 168,172 'bei einer Änderung'"]
    cmds += ["-stroke", GREEN, "-strokewidth", "3", "-draw", "line 350,59 350,259"]
    for i, name in enumerate(channels):
        y = 44 + i * 40
        cmds += ["-fill", "#eef5ea", "-stroke", GREEN, "-strokewidth", "2",
                 "-draw", f"roundrectangle 366,{y} 494,{y + 30} 8,8",
                 "-stroke", "none", "-fill", GREEN, "-font", FONT, "-pointsize", "12",
                 "-draw", f"text 374,{y + 20} '{name}'"]
        cmds += arrow(350, y + 15, 362, y + 15, colour=GREEN)
    cmds += ["-fill", GREY, "-font", FONT, "-pointsize", "13",
             "-draw", "text 12,230 'Die Antwort beginnt mit einer Ziffer:'",
             "-draw", "text 12,250 'sie wird angezeigt und mit der letzten'",
             "-draw", "text 12,270 'verglichen.'"]
    convert(cmds, "Quorix.png")


def draw_telegram():
    """How a message travels: Quorix posts to the bot, the bot writes into
    the chat. A plain diagram, no trademark; 500 pixels wide like Quorix.png."""
    cmds = ["-size", "500x215", "xc:white"]
    cmds += box(12, 50, 110, 100, LIGHT_BLUE, BLUE, "Quorix", ["Token", "ChatID"])
    cmds += arrow(122, 100, 182, 100, label="sendMessage", label_at=(112, 40))
    cmds += box(186, 50, 140, 100, "#f2f2f2", GREY, "Ihr Bot", ["von BotFather,", "kennt den Token"])
    cmds += arrow(326, 100, 342, 100)
    # The chat with the message as a speech bubble.
    cmds += box(346, 20, 148, 140, "#f7fbff", BLUE, "Chat (ChatID)", [])
    cmds += ["-fill", "#d9f2d0", "-stroke", GREEN, "-strokewidth", "2",
             "-draw", "roundrectangle 360,62 480,118 12,12",
             "-draw", "polygon 374,117 366,136 390,117",
             "-stroke", "none", "-fill", "#1b1b1b", "-font", FONT, "-pointsize", "14",
             "-draw", "text 372,86 '203.0.113.7'",
             "-fill", GREY, "-pointsize", "12",
             "-draw", "text 372,106 'neue Adresse'",
             "-fill", GREY, "-font", FONT, "-pointsize", "13",
             "-draw", "text 12,188 'Quorix schickt jede geänderte Antwort an den Bot;'",
             "-draw", "text 12,206 'der Bot schreibt sie in den Chat.'"]
    convert(cmds, "Telegram.png")


if __name__ == "__main__":
    draw_logo()
    draw_quorix()
    draw_telegram()
