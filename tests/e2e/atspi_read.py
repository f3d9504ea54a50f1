#!/usr/bin/python3
# Reads the editor's text as a screen reader does, through the
# accessibility bus: usage atspi_read.py PID EXPECTED_TEXT OFFSET.
# Prints the character count, the caret and the line at OFFSET as
# "count|caret|start|end|line", once the text is EXPECTED_TEXT.
import sys
import time

import pyatspi

pid = int(sys.argv[1])
expected = sys.argv[2]
offset = int(sys.argv[3])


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


deadline = time.monotonic() + 30
text = None
while time.monotonic() < deadline:
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.get_process_id() == pid:
                found = text_object(app)
                if found:
                    candidate = found.queryText()
                    if candidate.getText(0, -1) == expected:
                        text = candidate
                        break
    except Exception:
        pass
    if text:
        break
    time.sleep(0.1)
if not text:
    sys.exit("the text never read as expected")
line, start, end = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
print("%d|%d|%d|%d|%s" % (text.characterCount, text.caretOffset, start, end, line.replace("\n", "\\n")))
