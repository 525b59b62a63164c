"""Writes the RGB bytes (8 bits each, row by row) of a region of the X screen
to standard output, as the X server shows it: what the engine painted, not a
page snapshot drawn afresh.

    screen-pixels.py X Y WIDTH HEIGHT"""
import sys

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

x, y, width, height = (int(value) for value in sys.argv[1:5])
pixbuf = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, width, height)
if pixbuf is None:
    sys.exit("the region is not on the screen")
channels, stride, data = pixbuf.get_n_channels(), pixbuf.get_rowstride(), pixbuf.get_pixels()
rows = (data[row * stride:row * stride + width * channels] for row in range(height))
sys.stdout.buffer.write(b"".join(bytes(value for at, value in enumerate(row) if at % channels < 3) for row in rows))
