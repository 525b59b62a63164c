"""Reads, or first sets, the name field of a program's open file chooser
through the accessibility bus, and prints the text it holds; prints nothing
while the program shows no chooser. Usage: chooser-field.py PID [TEXT]"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def children(node):
    return [child for child in (node.get_child_at_index(i) for i in range(node.get_child_count())) if child is not None]


def first(root, role):
    """The first node of `role` below `root` in reading order: the name field comes before the places and the file list."""
    waiting = [root]
    while waiting:
        node = waiting.pop()
        if node.get_role() == role:
            return node
        waiting.extend(reversed(children(node)))
    return None


pid = int(sys.argv[1])
for app in children(Atspi.get_desktop(0)):
    if app.get_process_id() != pid:
        continue
    for window in children(app):
        if window.get_role() != Atspi.Role.FILE_CHOOSER:
            continue
        field = first(window, Atspi.Role.TEXT)
        if field is None:
            continue
        if len(sys.argv) > 2:
            Atspi.EditableText.set_text_contents(field, sys.argv[2])
        print(Atspi.Text.get_text(field, 0, -1), end="")
        sys.exit(0)
