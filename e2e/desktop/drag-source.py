"""A small window at the screen's bottom-right that offers the files named on
its command line as a drag (text/uri-list), the way a file manager does; an
argument that is already an address ("https://…") is offered as it is, the
way a web browser offers a picture.
Prints "ready X Y" (a point inside it) once it is shown, "started" when a drag
begins, "accepted" once a window under the pointer takes the drop, and
"finished" when the drag has ended."""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

uris = [item if "://" in item else GLib.filename_to_uri(item, None) for item in sys.argv[1:]]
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


def say(text):
    print(text, flush=True)


def on_drag_begin(_widget, context):
    say("started")
    context.connect("action-changed", lambda _c, action: action and say("accepted"))


area.connect("drag-begin", on_drag_begin)
area.connect("drag-end", lambda _w, _c: say("finished"))
window.add(area)
window.connect("destroy", Gtk.main_quit)
window.connect("map-event", lambda _w, _e: say(f"ready {left + 40} {top + 40}"))
window.show_all()
Gtk.main()
