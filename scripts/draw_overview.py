#!/usr/bin/python3
"""Draws an overview of one recording: a few frames of the video side by side,
each with the pointer's path up to its moment, the clicks and the keys, and a
time line of every record beneath them.

    draw_overview.py VIDEO EVENTS STARTED_MS OUT.png

EVENTS holds the JSON lines the recorder wrote; STARTED_MS is the wall-clock
time (ms since 1970) of the video's first frame, which relates the records'
time stamps to the video. Positions are taken as pixels of the video, which
holds for a display recorded at one pixel per point.
"""
import json
import subprocess
import sys
import tempfile
from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

PANELS = 4
PANEL_WIDTH = 440
MARGIN = 16
TIMELINE_HEIGHT = 160
BACKGROUND = (24, 26, 31)
TEXT = (230, 232, 236)
DIM = (150, 155, 165)
PATH_BEFORE = (255, 255, 255, 110)
PATH_NOW = (255, 214, 10, 255)
BUTTON_COLOURS = {"left": (255, 69, 58), "right": (10, 132, 255)}
KEY_COLOURS = {
    "character": (191, 90, 242),
    "shortcut": (255, 159, 10),
    "whitespace": (100, 210, 255),
    "enter": (48, 209, 88),
    "delete": (255, 55, 95),
    "navigation": (94, 92, 230),
    "system": (172, 142, 104),
    "modifier": (142, 142, 147),
    "unknown": (99, 99, 102),
}


def font(size, bold=False):
    name = "DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf"
    try:
        return ImageFont.truetype(name, size)
    except OSError:
        return ImageFont.load_default()


def probe(video):
    text = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
         "stream=width,height,duration", "-of", "json", video],
        check=True, capture_output=True, text=True).stdout
    stream = json.loads(text)["streams"][0]
    return stream["width"], stream["height"], float(stream["duration"])


def frame_at(video, seconds, width, folder):
    path = Path(folder) / f"frame-{seconds:.3f}.png"
    subprocess.run(
        ["ffmpeg", "-v", "error", "-ss", f"{seconds:.3f}", "-i", video, "-frames:v", "1",
         "-vf", f"scale={width}:-2", "-y", str(path)], check=True)
    return Image.open(path).convert("RGBA")


def read_events(path, started_ms):
    """Pointer and key records with their time in the video, in seconds.

    A cursor-shape change is a "move" whose cursorType differs from the one
    before it; its y counts from the bottom, so it is left out of the path.
    """
    pointer, keys = [], []
    cursor = "default"
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        record = json.loads(line)
        if "timestamp" not in record:
            continue
        at = (record["timestamp"] - started_ms) / 1000.0
        if record["type"] in ("keydown", "keyup"):
            keys.append((at, record))
            continue
        shape_change = record["type"] == "move" and record["cursorType"] != cursor
        cursor = record["cursorType"]
        if not shape_change:
            pointer.append((at, record))
    return pointer, keys


def key_text(record):
    return record.get("keyLabel") or record["keyCategory"]


def draw_panel(frame, scale, since, until, pointer, keys):
    """The frame with the path before `since` faint, the path up to `until`
    bright, the clicks and key presses of that span marked."""
    layer = Image.new("RGBA", frame.size, (0, 0, 0, 0))
    draw = ImageDraw.Draw(layer)
    to_panel = lambda r: (r["x"] * scale, r["y"] * scale)
    before = [to_panel(r) for at, r in pointer if at <= since]
    now = [to_panel(r) for at, r in pointer if since < at <= until]
    if len(before) > 1:
        draw.line(before, fill=PATH_BEFORE, width=2, joint="curve")
    span = before[-1:] + now
    if len(span) > 1:
        draw.line(span, fill=PATH_NOW, width=4, joint="curve")
    for x, y in now:
        draw.ellipse((x - 3, y - 3, x + 3, y + 3), fill=PATH_NOW)
    small = font(13, bold=True)
    for at, record in pointer:
        if record["type"] != "mousedown" or at > until:
            continue
        x, y = to_panel(record)
        colour = BUTTON_COLOURS[record["button"]]
        alpha = 255 if at > since else 120
        draw.ellipse((x - 11, y - 11, x + 11, y + 11), outline=colour + (alpha,), width=3)
        draw.text((x + 13, y - 20), "L" if record["button"] == "left" else "R",
                  fill=colour + (alpha,), font=small)
    if before or now:
        x, y = (before + now)[-1]
        draw.polygon([(x, y), (x, y + 18), (x + 5, y + 13), (x + 12, y + 13)],
                     fill=(255, 255, 255, 255), outline=(0, 0, 0, 255))
    # Key presses of the span as chips along the frame's bottom edge, in up
    # to two rows; what does not fit is counted.
    pressed = [record for at, record in keys
               if record["type"] == "keydown" and since < at <= until]
    left, top, row = 6, frame.height - 26, 0
    for index, record in enumerate(pressed):
        text = key_text(record)
        chip_width = draw.textlength(text, font=small) + 12
        more = f"+{len(pressed) - index}"
        if left + chip_width + draw.textlength(more, font=small) + 16 > frame.width - 6:
            if row == 1:
                draw.text((left + 2, top + 2), more, fill=(255, 255, 255, 255), font=small)
                break
            left, top, row = 6, top - 24, row + 1
        draw.rounded_rectangle((left, top, left + chip_width, top + 20), radius=6,
                               fill=KEY_COLOURS[record["keyCategory"]] + (230,))
        draw.text((left + 6, top + 2), text, fill=(255, 255, 255, 255), font=small)
        left += chip_width + 4
    return Image.alpha_composite(frame, layer)


def draw_timeline(draw, box, duration, moments, pointer, keys):
    left, top, right, bottom = box
    width = right - left
    at_x = lambda seconds: left + width * min(max(seconds / duration, 0), 1)
    label = font(13)
    small = font(12, bold=True)
    rows = {"moves": top + 30, "clicks": top + 62, "keys": top + 94}
    for name, y in rows.items():
        draw.text((left - 8, y - 8), name, fill=DIM, font=label, anchor="ra")
        draw.line((left, y, right, y), fill=(60, 63, 70), width=1)
    for seconds in moments:
        draw.line((at_x(seconds), top + 14, at_x(seconds), top + 110), fill=PATH_NOW, width=1)
    for at, record in pointer:
        x = at_x(at)
        if record["type"] == "move":
            draw.line((x, rows["moves"] - 7, x, rows["moves"] + 7), fill=(200, 200, 200), width=1)
        elif record["type"] == "mousedown":
            colour = BUTTON_COLOURS[record["button"]]
            y = rows["clicks"]
            draw.ellipse((x - 6, y - 6, x + 6, y + 6), fill=colour)
        elif record["type"] == "scroll":
            y = rows["clicks"]
            draw.rectangle((x - 2, y - 8, x + 2, y + 8), fill=DIM)
    for at, record in keys:
        if record["type"] == "keydown":
            x, y = at_x(at), rows["keys"]
            draw.rounded_rectangle((x - 3, y - 8, x + 3, y + 8), radius=2,
                                   fill=KEY_COLOURS[record["keyCategory"]])
    step = next(s for s in (1, 2, 5, 10, 30, 60, 300) if duration / s <= 15)
    for second in range(0, int(duration) + 1, step):
        x = at_x(second)
        draw.line((x, top + 110, x, top + 116), fill=DIM)
        draw.text((x, top + 118), f"{second} s", fill=DIM, font=label, anchor="ma")
    # A legend of the colours that occur.
    shown = [(f"{button} click", colour) for button, colour in BUTTON_COLOURS.items()
             if any(r.get("button") == button for _, r in pointer)]
    shown += [(category, colour) for category, colour in KEY_COLOURS.items()
              if any(r["keyCategory"] == category for _, r in keys)]
    x = left
    for name, colour in shown:
        draw.rounded_rectangle((x, bottom - 12, x + 12, bottom), radius=3, fill=colour)
        draw.text((x + 17, bottom - 14), name, fill=DIM, font=label)
        x += 17 + draw.textlength(name, font=label) + 18


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    video, events, started_ms, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    video_width, video_height, duration = probe(video)
    pointer, keys = read_events(events, started_ms)
    scale = PANEL_WIDTH / video_width
    # Each panel shows its span's end; the last one the final frame.
    moments = [duration * (i + 1) / PANELS - (0.1 if i == PANELS - 1 else 0)
               for i in range(PANELS)]

    with tempfile.TemporaryDirectory() as folder:
        frames = [frame_at(video, seconds, PANEL_WIDTH, folder) for seconds in moments]
    panel_height = frames[0].height
    title_height = 44
    width = MARGIN + PANELS * (PANEL_WIDTH + MARGIN)
    height = title_height + panel_height + 28 + TIMELINE_HEIGHT + MARGIN
    picture = Image.new("RGBA", (width, height), BACKGROUND + (255,))
    draw = ImageDraw.Draw(picture)
    clicks = sum(1 for _, r in pointer if r["type"] == "mousedown")
    presses = sum(1 for _, r in keys if r["type"] == "keydown")
    draw.text((MARGIN, 12), Path(video).name, fill=TEXT, font=font(18, bold=True))
    draw.text((width - MARGIN, 15),
              f"{duration:.1f} s, {video_width}x{video_height}; {len(pointer)} pointer records, "
              f"{clicks} clicks, {presses} key presses",
              fill=DIM, font=font(14), anchor="ra")

    since = float("-inf")
    for index, (seconds, frame) in enumerate(zip(moments, frames)):
        left = MARGIN + index * (PANEL_WIDTH + MARGIN)
        picture.paste(draw_panel(frame, scale, since, seconds, pointer, keys),
                      (left, title_height))
        start = 0.0 if index == 0 else moments[index - 1]
        draw.text((left, title_height + panel_height + 6),
                  f"{start:.1f} s to {seconds:.1f} s", fill=TEXT, font=font(14))
        since = seconds

    top = title_height + panel_height + 30
    draw_timeline(draw, (MARGIN + 60, top, width - MARGIN - 20, top + TIMELINE_HEIGHT),
                  duration, moments, pointer, keys)
    picture.convert("RGB").save(out)


if __name__ == "__main__":
    main()
