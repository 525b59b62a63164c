"""A small window at the screen's bottom-right that offers the files named on
its command line as a drag (text/uri-list), the way a file manager does.
Prints "ready X Y" (a point inside it) once it is shown."""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

uris = [GLib.filename_to_uri(path, None) for path in sys.argv[1:]]
window = Gtk.Window(title="drag source")
window.set_decorated(False)
screen = Gdk.Screen.get_default()
left, top = screen.get_width() - 100, screen.get_height() - 100
window.move(left, top)
window.set_default_size(80, 80)
area = Gtk.EventBox()
area.set_size_request(80, 80)
area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)], Gdk.DragAction.COPY)
area.connect("drag-data-get", lambda _w, _c, data, _i, _t: data.set_uris(uris))
window.add(area)
window.connect("destroy", Gtk.main_quit)
window.show_all()
GLib.timeout_add(300, lambda: print(f"ready {left + 40} {top + 40}", flush=True) and False)
Gtk.main()
