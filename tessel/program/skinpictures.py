#!/usr/bin/python3
"""Draws the program skin's small pictures: the LCD-style bitmap fonts, the
check box and radio button strips, the gadget viewer's lite scroll bars,
the sort arrows, the events' shaders, zones,
handles and marks, and the small icons of the track rows, menus, trees and
media lists.

The pictures are committed beside the skin; run this again (Debian's python3
with python3-pil) after changing it: /usr/bin/python3 tessel/program/skinpictures.py
It prints the "charwidth" attribute of each bitmap font for skin.xml.
"""

import os

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = os.path.join(HERE, "..", "..", "platform", "fonts", "data", "DejaVuSansCondensed.ttf")

# The bitmap fonts: the "standard" set (32 to 126) in 16 columns of cells.
FONT_COLUMNS = 16
FONT_CELL = (9, 12)
FONT_SIZE = 9


def save(image, name):
    image.save(os.path.join(HERE, name + ".png"), optimize=True)


def bitmap_font(name, colour):
    face = ImageFont.truetype(FONT, FONT_SIZE)
    chars = [chr(c) for c in range(32, 127)]
    rows = (len(chars) + FONT_COLUMNS - 1) // FONT_COLUMNS
    w, h = FONT_CELL
    image = Image.new("RGBA", (FONT_COLUMNS * w, rows * h), (0, 0, 0, 0))
    widths = []
    for i, c in enumerate(chars):
        # Each glyph is drawn on a picture of its own cell's size, so that a
        # descender or an overhang ("_", "|", "J") is cut at its cell's edge
        # instead of showing at the top or the right of a neighbour's glyph.
        cell = Image.new("RGBA", (w, h), (0, 0, 0, 0))
        ImageDraw.Draw(cell).text((0, 1), c, font=face, fill=colour)
        image.paste(cell, ((i % FONT_COLUMNS) * w, (i // FONT_COLUMNS) * h))
        advance = min(w, max(2, int(round(face.getlength(c)))))
        widths.append((c, advance))
    save(image, name)
    # The characters the attribute's syntax uses keep the cell width; a space
    # is narrow. Every entry ends with a separator: one without is dropped.
    return " =3," + "".join(f"{c}={a}," for c, a in widths if c not in " ,;=")


def strip(frames, size):
    """A vertical strip of frames drawn by the callbacks."""
    w, h = size
    image = Image.new("RGBA", (w, h * len(frames)), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for i, frame in enumerate(frames):
        frame(draw, 0, i * h, w, h)
    return image


def box(on, pressed, disabled):
    def paint(draw, x, y, w, h):
        face = (200, 200, 200, 255) if pressed else (250, 250, 250, 255)
        edge = (150, 150, 150, 255) if disabled else (90, 90, 90, 255)
        mark = (150, 150, 150, 255) if disabled else (30, 30, 30, 255)
        draw.rectangle([x, y, x + w - 1, y + h - 1], fill=face, outline=edge)
        if on:
            draw.line([x + 3, y + h // 2, x + w // 2 - 1, y + h - 4, x + w - 4, y + 3], fill=mark, width=2)

    return paint


def circle(on, pressed, disabled):
    def paint(draw, x, y, w, h):
        face = (200, 200, 200, 255) if pressed else (250, 250, 250, 255)
        edge = (150, 150, 150, 255) if disabled else (90, 90, 90, 255)
        mark = (150, 150, 150, 255) if disabled else (30, 30, 30, 255)
        draw.ellipse([x, y, x + w - 1, y + h - 1], fill=face, outline=edge)
        if on:
            draw.ellipse([x + 4, y + 4, x + w - 5, y + h - 5], fill=mark)

    return paint


def states(kind):
    # Off: normal, pressed, disabled; on: the same.
    return [kind(on, pressed, disabled) for on in (False, True)
            for pressed, disabled in ((False, False), (True, False), (False, True))]


def sort_arrow(up):
    # Drawn over white, which the scheme's draw mode leaves out.
    image = Image.new("RGB", (7, 4), (255, 255, 255))
    draw = ImageDraw.Draw(image)
    draw.polygon([(0, 3), (6, 3), (3, 0)] if up else [(0, 0), (6, 0), (3, 3)], fill=(200, 200, 200))
    return image


def shader(height):
    # A light sheen fading down the top of an event; tiled along it.
    image = Image.new("RGBA", (8, height), (0, 0, 0, 0))
    for y in range(height):
        alpha = int(110 * (1.0 - y / height))
        for x in range(8):
            image.putpixel((x, y), (255, 255, 255, alpha))
    return image


def hatch(colour):
    image = Image.new("RGBA", (8, 8), (0, 0, 0, 0))
    for i in range(8):
        image.putpixel((i, 7 - i), colour)
        image.putpixel(((i + 4) % 8, 7 - i), colour)
    return image


def icon(size, painter):
    image = Image.new("RGBA", size, (0, 0, 0, 0))
    painter(ImageDraw.Draw(image), size[0], size[1])
    return image


def remote_control_icons():
    """The remote's control kinds in the gadget viewer's list: an endless
    encoder (a knob in a ring of ticks; black, and white for the selection)
    and a control of no known kind (a dotted frame)."""
    def encoder(colour):
        def paint(d, w, h):
            d.ellipse([3, 3, w - 4, h - 4], outline=colour)
            d.line([w // 2, h // 2, w // 2, 4], fill=colour)
            for x, y in ((w // 2, 0), (w - 1, h // 2), (w // 2, h - 1), (0, h // 2),
                         (2, 2), (w - 3, 2), (w - 3, h - 3), (2, h - 3)):
                d.point((x, y), fill=colour)
        return paint

    def undefined(d, w, h):
        grey = (110, 110, 110, 255)
        for i in range(2, w - 2, 2):
            for x, y in ((i, 2), (i, h - 3), (2, i), (w - 3, i)):
                d.point((x, y), fill=grey)

    save(icon((16, 16), encoder((20, 20, 20, 255))), "bmRCRotaryEncoderBlack")
    save(icon((16, 16), encoder((250, 250, 250, 255))), "bmRCRotaryEncoderWhite")
    save(icon((16, 16), undefined), "bmRCUndefinedControl")


def lite_scroll_bars():
    """The gadget viewer's lite scroll bars ("bcScrollbarsLite"), 12 pixels
    thick: a narrow rounded groove on the viewer's panel colour and a darker
    rounded thumb in it, no arrows shown. The collection's order: up and down
    arrows, track, thumb middle, top and bottom caps; the same for the
    horizontal bar; then the track's ends (top, bottom, left, right). The
    horizontal pieces are the vertical ones turned."""
    thick = 12
    panel = (242, 242, 234, 255)
    groove = (208, 208, 200, 255)
    thumb = (112, 112, 106, 255)
    clear = (0, 0, 0, 0)

    def piece(height, painter, back):
        image = Image.new("RGBA", (thick, height), back)
        painter(ImageDraw.Draw(image), height)
        return image

    def arrow(pointsDown):
        # Both states, normal above pressed; the lite bar never shows them.
        def paint(d, h):
            for top, colour in ((0, groove), (h // 2, thumb)):
                tip, base = (top + 4, top + 1) if pointsDown else (top + 1, top + 4)
                d.polygon([(3, base), (8, base), (5.5, tip)], fill=colour)
        return paint

    def track(d, h):
        d.rectangle([4, 0, 7, h - 1], fill=groove)

    def middle(d, h):
        d.rectangle([3, 0, 8, h - 1], fill=thumb)

    def cap(top):
        def paint(d, h):
            rows = [(4, 7), (3, 8), (3, 8)]
            for y, (left, right) in enumerate(rows if top else rows[::-1]):
                d.line([left, y, right, y], fill=thumb)
        return paint

    def end(top):
        def paint(d, h):
            rows = [(5, 6), (4, 7), (4, 7)]
            for y, (left, right) in enumerate(rows if top else rows[::-1]):
                d.line([left, y, right, y], fill=groove)
        return paint

    up = piece(12, arrow(False), panel)
    down = piece(12, arrow(True), panel)
    vertical = [up, down, piece(1, track, panel), piece(1, middle, clear), piece(3, cap(True), clear),
                piece(3, cap(False), clear)]
    ends = [piece(3, end(True), panel), piece(3, end(False), panel)]

    def turned(image):
        return image.transpose(Image.Transpose.TRANSPOSE)

    horizontal = [turned(p) for p in vertical]
    names = ["UpArrow", "DownArrow", "VTrack", "VThumb", "VThumbTop", "VThumbBottom",
             "LeftArrow", "RightArrow", "HTrack", "HThumb", "HThumbLeft", "HThumbRight",
             "VTrackTop", "VTrackBottom", "HTrackLeft", "HTrackRight"]
    for name, image in zip(names, vertical + horizontal + ends + [turned(e) for e in ends]):
        save(image, "bmScrollLite" + name)


def patch_pins(size):
    """The routing editor's pin strip: ten frames, the upper row's five
    (elsewhere only, here and elsewhere, here only, unconnected, no speaker)
    pointing down, then the lower row's five pointing up."""
    w, h = size
    here = (40, 160, 70, 255)
    elsewhere = (60, 110, 200, 255)
    ring = (40, 40, 40, 255)
    frames = []
    for lower in (False, True):
        for state in range(5):
            def paint(d, x, y, fw, fh, state=state, lower=lower):
                if state == 4:
                    d.rectangle([x + 3, y + fh // 2 - 1, x + fw - 4, y + fh // 2], fill=(150, 150, 150, 255))
                    return
                stem = [x + fw // 2 - 1, y if not lower else y + fh // 2, x + fw // 2, y + fh // 2 if not lower else y + fh - 1]
                d.rectangle(stem, fill=ring)
                box = [x + 2, y + 4, x + fw - 3, y + fh - 5]
                d.ellipse(box, fill=(250, 250, 250, 255), outline=ring)
                inner = [box[0] + 2, box[1] + 2, box[2] - 2, box[3] - 2]
                if state == 0:
                    d.ellipse(inner, fill=elsewhere)
                elif state == 2:
                    d.ellipse(inner, fill=here)
                elif state == 1:
                    d.pieslice(inner, 90, 270, fill=here)
                    d.pieslice(inner, 270, 90, fill=elsewhere)
            frames.append(paint)
    return strip(frames, (w, h))


def patch_connector(size):
    """The routing editor's background: a panel with the rails the upper and
    the lower pins stand on."""
    w, h = size
    image = Image.new("RGBA", size, (232, 232, 228, 255))
    d = ImageDraw.Draw(image)
    d.rectangle([0, 0, w - 1, h - 1], outline=(120, 120, 120, 255))
    for y in (34, 54):
        d.line([6, y, w - 7, y], fill=(170, 170, 170, 255), width=2)
    return image


def patch_pictures():
    save(patch_pins((16, 20)), "bmPinConnectorBig")
    save(patch_connector((320, 72)), "bmPatchConnectorBig")


def main():
    print("bfAZLCD67ltgray charwidth:", bitmap_font("bmFontLcdLightGray", (208, 208, 208, 255)))
    print("bfAZLCD67black50 charwidth:", bitmap_font("bmFontLcdBlack", (0, 0, 0, 255)))

    remote_control_icons()
    lite_scroll_bars()
    save(strip(states(box), (13, 13)), "bmCheckBox")
    save(strip(states(circle), (13, 13)), "bmRadioButton")
    save(sort_arrow(True), "bmSortArrowInc")
    save(sort_arrow(False), "bmSortArrowDec")

    for index, height in ((0, 3), (1, 5), (2, 7), (4, 10)):
        save(shader(height), f"bmEventShader{index}")
    save(hatch((255, 255, 255, 120)), "bmEventHiliteZone")
    save(hatch((0, 0, 0, 90)), "bmEventOverlapZone")

    dark = (30, 30, 30, 255)
    light = (250, 250, 250, 255)
    save(icon((6, 12), lambda d, w, h: d.polygon([(0, 0), (w - 1, h // 2), (0, h - 1)], fill=dark)), "bmSizerL")
    save(icon((6, 12), lambda d, w, h: d.polygon([(w - 1, 0), (0, h // 2), (w - 1, h - 1)], fill=dark)),
         "bmSizerR")

    def mute(colour):
        def paint(d, w, h):
            d.ellipse([0, 0, w - 1, h - 1], outline=colour, width=1)
            d.line([2, 2, w - 3, h - 3], fill=colour, width=1)
        return paint

    save(icon((10, 10), mute(light)), "bmMuteW")
    save(icon((10, 10), mute(dark)), "bmMuteB")

    def repeat(d, w, h):
        d.rectangle([0, 0, w - 1, h - 1], outline=dark)
        d.polygon([(2, 3), (w - 3, h // 2), (2, h - 4)], fill=dark)

    save(icon((8, 12), repeat), "bmRepeat")

    def lock(d, w, h):
        d.arc([2, 0, w - 3, 6], 180, 360, fill=dark)
        d.rectangle([1, 4, w - 2, h - 1], fill=dark)

    save(icon((9, 10), lock), "bmEventLock")

    def transpose_lock(d, w, h):
        lock(d, w, h)
        d.text((2, 2), "#", fill=light, font=ImageFont.truetype(FONT, 7))

    save(icon((9, 10), transpose_lock), "bmEventTransposeLock")

    def shared(d, w, h):
        d.rectangle([0, 0, 5, 5], outline=dark)
        d.rectangle([3, 3, w - 1, h - 1], outline=dark)

    save(icon((9, 9), shared), "bmEventShared")

    def grouped(d, w, h):
        d.rectangle([0, 0, w - 1, h - 1], outline=dark)
        d.rectangle([2, 2, 4, 4], fill=dark)
        d.rectangle([5, 5, 7, 7], fill=dark)

    save(icon((9, 9), grouped), "bmEventGrouped")

    save(icon((11, 11), lambda d, w, h: d.polygon([(1, 3), (w - 2, 3), (w // 2, h - 3)], fill=(60, 60, 60, 255))),
         "bmTrackControlOptions")

    def ghost(d, w, h):
        d.rounded_rectangle([0, 0, w - 1, h - 1], 3, outline=(120, 120, 120, 160))
        d.polygon([(w - 9, h // 2 - 2), (w - 3, h // 2 - 2), (w - 6, h // 2 + 2)], fill=(90, 90, 90, 220))

    save(icon((40, 16), ghost), "bmPopupGhostButton")

    def link(d, w, h):
        blue = (40, 90, 190, 255)
        d.ellipse([0, 3, 7, 9], outline=blue, width=2)
        d.ellipse([4, 3, w - 1, 9], outline=blue, width=2)

    save(icon((12, 12), link), "bmMenuHasURLIcon")

    def folder(opened):
        def paint(d, w, h):
            edge, face = (150, 110, 30, 255), (240, 200, 90, 255)
            d.rectangle([0, 2, 6, 4], fill=face, outline=edge)
            d.rectangle([0, 4, w - 2, h - 1], fill=face, outline=edge)
            if opened:
                d.polygon([(2, 7), (w - 1, 7), (w - 3, h - 1), (0, h - 1)], fill=(250, 220, 130, 255), outline=edge)
        return paint

    save(icon((16, 14), folder(False)), "bmTreeFolderClosed")
    save(icon((16, 14), folder(True)), "bmTreeFolderOpened")

    save(draw_tool_icon(dark), "bmDrawIcon")
    media_icons(dark)
    preview_buttons(dark)


def draw_tool_icon(dark):
    # The draw tool's pencil, pointing down to the left like the select
    # tool's arrow points up.
    def paint(d, w, h):
        d.polygon([(12, 1), (14, 3), (5, 12), (3, 10)], fill=(240, 200, 90, 255), outline=dark)
        d.polygon([(3, 10), (5, 12), (2, 13)], fill=dark)
        d.line([10, 3, 12, 5], fill=dark)

    return icon((16, 16), paint)


def preview_buttons(dark):
    """The file dialogs' preview strip: play, stop, pause and cycle, each a
    strip of six frames (off: plain, pressed, hovered; then the same on)."""
    size = (20, 16)

    def button(glyph):
        def frame(on, state):
            def paint(d, x, y, w, h):
                face = {0: (236, 236, 236, 255), 1: (200, 200, 200, 255), 2: (246, 246, 246, 255)}[state]
                if on:
                    face = {0: (150, 200, 120, 255), 1: (120, 170, 95, 255), 2: (170, 215, 140, 255)}[state]
                d.rounded_rectangle([x, y, x + w - 1, y + h - 1], 3, fill=face, outline=(110, 110, 110, 255))
                glyph(d, x, y, w, h)
            return paint
        return [frame(on, state) for on in (False, True) for state in (0, 1, 2)]

    def play(d, x, y, w, h):
        d.polygon([(x + 7, y + 4), (x + 14, y + h // 2), (x + 7, y + h - 5)], fill=dark)

    def stop(d, x, y, w, h):
        d.rectangle([x + 6, y + 4, x + 13, y + h - 5], fill=dark)

    def pause(d, x, y, w, h):
        d.rectangle([x + 6, y + 4, x + 8, y + h - 5], fill=dark)
        d.rectangle([x + 11, y + 4, x + 13, y + h - 5], fill=dark)

    def cycle(d, x, y, w, h):
        d.arc([x + 4, y + 3, x + 15, y + h - 4], 200, 160, fill=dark, width=2)
        d.polygon([(x + 13, y + 2), (x + 16, y + 6), (x + 11, y + 6)], fill=dark)

    for name, glyph in (("bmPreviewPlay", play), ("bmPreviewStop", stop), ("bmPreviewPause", pause),
                        ("bmPreviewCycle", cycle)):
        save(strip(button(glyph), size), name)


def media_icons(dark):
    """The icons in front of a medium's name in the media lists, by kind."""
    size = (16, 16)

    def page(d, w, h, face):
        d.polygon([(2, 0), (w - 6, 0), (w - 3, 3), (w - 3, h - 1), (2, h - 1)], fill=face, outline=dark)

    def audio(d, w, h):
        page(d, w, h, (235, 245, 255, 255))
        blue = (40, 90, 190, 255)
        for x, half in zip(range(4, 13), (1, 3, 5, 2, 6, 4, 2, 3, 1)):
            d.line([x, 8 - half, x, 8 + half], fill=blue)

    def video(d, w, h):
        d.rectangle([0, 2, w - 1, h - 3], fill=(60, 60, 60, 255))
        for x in range(1, w - 1, 3):
            d.rectangle([x, 3, x + 1, 4], fill=(230, 230, 230, 255))
            d.rectangle([x, h - 6, x + 1, h - 5], fill=(230, 230, 230, 255))
        d.rectangle([2, 6, w - 3, h - 8], fill=(120, 170, 230, 255))

    def keys(d, w, h, top):
        d.rectangle([0, top, w - 1, h - 1], fill=(255, 255, 255, 255), outline=dark)
        for x in range(3, w - 1, 3):
            d.line([x, top, x, h - 1], fill=dark)
        for x in (2, 5, 11):
            d.rectangle([x, top, x + 1, top + (h - top) // 2], fill=dark)

    def midi(d, w, h):
        keys(d, w, h, 3)

    def midi_loop(d, w, h):
        keys(d, w, h, 6)
        green = (30, 140, 60, 255)
        d.arc([2, 0, w - 3, 9], 180, 360, fill=green, width=2)
        d.polygon([(w - 5, 2), (w - 1, 5), (w - 5, 6)], fill=green)

    def project(d, w, h):
        page(d, w, h, (255, 250, 230, 255))
        for y in (4, 7, 10):
            d.rectangle([4, y, 11, y + 1], fill=(200, 120, 40, 255))

    def plugin_preset(d, w, h):
        d.ellipse([1, 1, w - 2, h - 2], fill=(230, 230, 230, 255), outline=dark)
        d.line([w // 2, h // 2, w // 2, 3], fill=dark, width=2)

    def track_preset(d, w, h):
        for y, colour in ((1, (40, 90, 190, 255)), (6, (30, 140, 60, 255)), (11, (200, 120, 40, 255))):
            d.rectangle([0, y, w - 1, y + 3], fill=colour, outline=dark)

    save(icon(size, audio), "bmMBAudioIcon")
    save(icon(size, video), "bmMBVideoIcon")
    save(icon(size, midi), "bmMBMidiIcon")
    save(icon(size, midi_loop), "bmMBMidiLoopIcon")
    save(icon(size, project), "bmMBProjectIcon")
    save(icon(size, plugin_preset), "bmMBQebPresetIcon")
    save(icon(size, track_preset), "bmMBTrackPresetIcon")
    patch_pictures()


if __name__ == "__main__":
    main()
