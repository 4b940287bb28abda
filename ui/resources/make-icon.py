#!/usr/bin/env python3
"""Draws the program icon, 32x32 and 16x16 in the 16 colours of the classic palette, as XPM.

A sheet of text with a folded corner, blue lines of writing, and a red line-end arrow: the
program's business is repairing text files line by line. Run it to regenerate the two files.
"""

PALETTE = {  # key: (colour, XPM character)
    "none": ("None", " "), "black": ("#000000", "k"), "maroon": ("#800000", "m"),
    "green": ("#008000", "g"), "olive": ("#808000", "o"), "navy": ("#000080", "n"),
    "purple": ("#800080", "p"), "teal": ("#008080", "t"), "silver": ("#C0C0C0", "s"),
    "grey": ("#808080", "d"), "red": ("#FF0000", "r"), "lime": ("#00FF00", "l"),
    "yellow": ("#FFFF00", "y"), "blue": ("#0000FF", "b"), "fuchsia": ("#FF00FF", "f"),
    "aqua": ("#00FFFF", "a"), "white": ("#FFFFFF", "w"),
}


def canvas(size):
    return [["none"] * size for _ in range(size)]


def rect(img, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            img[y][x] = colour


def page(img, left, top, right, bottom, fold):
    rect(img, left, top, right, bottom, "white")
    for x in range(left, right + 1):
        img[top][x] = img[bottom][x] = "black"
    for y in range(top, bottom + 1):
        img[y][left] = img[y][right] = "black"
    # The folded corner: cut away the top right, draw the flap in silver.
    for i in range(fold):
        for x in range(right - fold + 1 + i, right + 1):
            img[top + i][x] = "none"
    for i in range(fold + 1):
        img[top + i][right - fold + i] = "black"
        img[top + fold][right - fold + i] = "black"
        img[top + i][right - fold] = "black"
        for x in range(right - fold + 1, right - fold + i):
            img[top + i][x] = "silver"
    # A shadow on the right and below.
    for y in range(top + fold + 1, bottom + 2):
        if right + 1 < len(img) and y < len(img):
            img[y][right + 1] = "grey"
    for x in range(left + 1, right + 2):
        if bottom + 1 < len(img) and x < len(img):
            img[bottom + 1][x] = "grey"


def big():
    img = canvas(32)
    page(img, 4, 1, 25, 29, 6)
    for y, length in ((10, 17), (13, 14), (16, 17), (19, 10), (22, 12)):
        rect(img, 7, y, 7 + length - 1, y, "navy")
    # The line-end arrow: down from the right, then to the left, with a head.
    rect(img, 26, 14, 27, 25, "red")
    rect(img, 17, 24, 27, 25, "red")
    for i in range(4):
        rect(img, 17 + i, 24 - i, 17 + i, 25 + i, "red")
    return img


def small():
    img = canvas(16)
    page(img, 2, 0, 12, 14, 3)
    for y, length in ((5, 8), (7, 6), (9, 8), (11, 4)):
        rect(img, 4, y, 4 + length - 1, y, "navy")
    rect(img, 13, 7, 13, 12, "red")
    rect(img, 9, 12, 13, 12, "red")
    for i in range(3):
        rect(img, 8 + i, 12 - i, 8 + i, 12 + i, "red")
    return img


def xpm(name, img):
    used = []
    for row in img:
        for colour in row:
            if colour not in used:
                used.append(colour)
    lines = [f'"{len(img[0])} {len(img)} {len(used)} 1",']
    lines += [f'"{PALETTE[c][1]} c {PALETTE[c][0]}",' for c in used]
    lines += ['"' + "".join(PALETTE[c][1] for c in row) + '",' for row in img]
    lines[-1] = lines[-1].rstrip(",")
    return "/* XPM */\nstatic const char* " + name + "[] = {\n" + "\n".join(lines) + "\n};\n"


if __name__ == "__main__":
    import os
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "tarnwick32.xpm"), "w") as f:
        f.write(xpm("tarnwick32", big()))
    with open(os.path.join(here, "tarnwick16.xpm"), "w") as f:
        f.write(xpm("tarnwick16", small()))
