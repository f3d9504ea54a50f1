# What the accessibility-bus scripts share: finding the editor's text as a
# screen reader does, and waiting for a state rather than for a time.
import sys
import time

import pyatspi


def text_object(node, depth=0):
    if node is None or depth > 30:
        return None
    if node.getRole() == pyatspi.ROLE_TEXT and node.queryText():
        return node
    for i in range(node.childCount):
        found = text_object(node.getChildAtIndex(i), depth + 1)
        if found:
            return found
    return None


def wait_for(what, condition):
    """What condition gives once it gives something, within 30 s; else ends
    the script, saying what did not come."""
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        try:
            got = condition()
            if got:
                return got
        except Exception:
            pass
        time.sleep(0.1)
    sys.exit(what)


def editor_text(pid, accept):
    """The text object of the program PID once accept(it) holds, else None."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            found = text_object(app)
            if found and accept(found):
                return found
    return None
