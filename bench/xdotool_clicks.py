#!/usr/bin/env python3
"""Click to stdout line, as a parent sees it: each click is a separate
`xdotool click 1`, as a person's clicks are separate, and the recorder's
"mousedown" line is timed where it is read. Two figures per click: from just
before xdotool is started (xdotool's own start included), and from the X
server's time of the press, read from the raw press event (whole
milliseconds of CLOCK_MONOTONIC, as Xvfb keeps them, so up to 1 ms too long).
Raw events change nothing in how the server sends what it records; a window
that took the press itself would.

Usage: xdotool_clicks.py PROGRAM [CLICKS]; DISPLAY names the display. The
recorder records at its default frame rate.
"""
import ctypes
import json
import os
import random
import re
import select
import subprocess
import sys
import tempfile
import threading
import time


def now_ns():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC)


class Lines:
    """Lines of a pipe, read as they come, each with the time it was read."""

    def __init__(self, stream):
        self.fd = stream.fileno()
        self.buffer = b""
        self.ready = []  # (read at, line)

    def pump(self, deadline_ns):
        """Reads what comes until the deadline; False at end of output."""
        while True:
            left = (deadline_ns - now_ns()) / 1e9
            if left <= 0:
                return True
            readable, _, _ = select.select([self.fd], [], [], left)
            if not readable:
                return True
            chunk = os.read(self.fd, 65536)
            read_at = now_ns()
            if not chunk:
                return False
            self.buffer += chunk
            *complete, self.buffer = self.buffer.split(b"\n")
            self.ready += [(read_at, line) for line in complete]
            return True

    def wait_for(self, test, timeout_s):
        """The first waiting line that passes the test, with its read time."""
        deadline = now_ns() + int(timeout_s * 1e9)
        while True:
            while self.ready:
                read_at, line = self.ready.pop(0)
                if test(line):
                    return read_at, line
            if now_ns() >= deadline or not self.pump(deadline):
                return None, None


def record_of_type(kind):
    def test(line):
        try:
            return json.loads(line).get("type") == kind
        except ValueError:
            return False

    return test


class RawPresses:
    """The server's times of raw button presses, from a thread of its own."""

    class Mask(ctypes.Structure):
        _fields_ = [("deviceid", ctypes.c_int), ("mask_len", ctypes.c_int),
                    ("mask", ctypes.POINTER(ctypes.c_ubyte))]

    class Cookie(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("extension", ctypes.c_int), ("evtype", ctypes.c_int),
                    ("cookie", ctypes.c_uint), ("data", ctypes.c_void_p)]

    class RawEvent(ctypes.Structure):  # the head of XIRawEvent
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("extension", ctypes.c_int), ("evtype", ctypes.c_int),
                    ("time", ctypes.c_ulong)]

    RAW_BUTTON_PRESS = 15
    ALL_MASTER_DEVICES = 1
    GENERIC_EVENT = 35

    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xi = ctypes.CDLL("libXi.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            sys.exit("xdotool_clicks: no display")
        opcode, first_event, first_error = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
        self.x11.XQueryExtension.argtypes = [ctypes.c_void_p, ctypes.c_char_p] + [
            ctypes.POINTER(ctypes.c_int)] * 3
        if not self.x11.XQueryExtension(self.display, b"XInputExtension", ctypes.byref(opcode),
                                        ctypes.byref(first_event), ctypes.byref(first_error)):
            sys.exit("xdotool_clicks: no XInput on the display")
        bits = (ctypes.c_ubyte * 4)()
        bits[self.RAW_BUTTON_PRESS // 8] |= 1 << (self.RAW_BUTTON_PRESS % 8)
        mask = self.Mask(self.ALL_MASTER_DEVICES, len(bits), bits)
        self.xi.XISelectEvents.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                           ctypes.POINTER(self.Mask), ctypes.c_int]
        self.xi.XISelectEvents(self.display, self.x11.XDefaultRootWindow(self.display),
                               ctypes.byref(mask), 1)
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XSync(self.display, 0)
        self.times = []  # server milliseconds, as they come
        self.lock = threading.Condition()
        threading.Thread(target=self.listen, daemon=True).start()

    def listen(self):
        event = (ctypes.c_long * 24)()  # an XEvent
        self.x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x11.XGetEventData.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x11.XFreeEventData.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        while True:
            self.x11.XNextEvent(self.display, event)
            cookie = self.Cookie.from_buffer(event)
            if cookie.type != self.GENERIC_EVENT or not self.x11.XGetEventData(
                    self.display, ctypes.byref(cookie)):
                continue
            raw = self.RawEvent.from_address(cookie.data)
            if raw.evtype == self.RAW_BUTTON_PRESS:
                with self.lock:
                    self.times.append(raw.time)
                    self.lock.notify_all()
            self.x11.XFreeEventData(self.display, ctypes.byref(cookie))

    def take(self, since_ms, timeout_s):
        """The first press at or after the server time since_ms, or None;
        earlier ones (a press whose time came too late) are dropped."""

        def first():
            while self.times and (self.times[0] - since_ms) & 0xFFFFFFFF >= 1 << 31:
                self.times.pop(0)
            return self.times

        with self.lock:
            self.lock.wait_for(first, timeout_s)
            return self.times.pop(0) if self.times else None


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[int(fraction * (len(ordered) - 1) + 0.5)]


def summary(name, values_ms):
    return "%-26s median %6.2f  p90 %6.2f  p99 %6.2f  max %6.2f ms" % (
        name,
        percentile(values_ms, 0.5),
        percentile(values_ms, 0.9),
        percentile(values_ms, 0.99),
        max(values_ms),
    )


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: xdotool_clicks.py PROGRAM [CLICKS]")
    clicks = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    presses = RawPresses()
    output = os.path.join(tempfile.mkdtemp(prefix="qc-clicks-"), "clicks.mp4")
    recorder = subprocess.Popen(
        [sys.argv[1], "--output", output],
        stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL,
    )
    records = Lines(recorder.stdout)
    from_call, from_server, call_to_server = [], [], []
    missed = 0  # clicks without a mousedown line within 5 s
    try:
        # Clicks until the recorder reports one: its tap is running.
        ready = False
        for _ in range(100):
            subprocess.run(["xdotool", "click", "1"], check=True)
            if records.wait_for(record_of_type("mouseup"), 0.3)[0]:
                ready = True
                break
        if not ready:
            sys.exit("xdotool_clicks: the recorder reported no click")
        # The encoder's first frames are not what is measured.
        records.wait_for(lambda line: False, 2)
        for _ in range(clicks):
            # Read what came, then wait a random while, as clicks come at
            # any moment of the recorder's frame intervals.
            records.wait_for(lambda line: False, random.uniform(0.02, 0.12))
            called = now_ns()
            xdotool = subprocess.Popen(["xdotool", "click", "1"])
            down, _ = records.wait_for(record_of_type("mousedown"), 5)
            xdotool.wait()
            records.wait_for(record_of_type("mouseup"), 5)
            if down is None:
                missed += 1
                continue
            from_call.append((down - called) / 1e6)
            server_ms = presses.take((called // 1_000_000) & 0xFFFFFFFF, 1)
            if server_ms is not None:
                read_ms = (down // 1_000_000) & 0xFFFFFFFF
                from_server.append(((read_ms - server_ms) & 0xFFFFFFFF) + (down % 1_000_000) / 1e6)
                call_to_server.append(from_call[-1] - from_server[-1])
    finally:
        recorder.send_signal(2)
        recorder.wait()
        if os.path.exists(output):
            os.remove(output)
        os.rmdir(os.path.dirname(output))
    print("clicks by xdotool, one process each: %d, %d without a line" % (len(from_call), missed))
    print(summary("  from the xdotool call", from_call))
    if not from_call:
        sys.exit(1)
    if from_server:
        print(summary("  from the server's press", from_server))
        print(summary("  xdotool call to press", call_to_server))


if __name__ == "__main__":
    main()
