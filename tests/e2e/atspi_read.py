#!/usr/bin/python3
# Reads the editor's text as a screen reader does, through the
# accessibility bus: usage atspi_read.py PID EXPECTED_TEXT OFFSET [CARET].
# Prints the character count, the caret and the line at OFFSET as
# "count|caret|start|end|line", once the text is EXPECTED_TEXT and, when
# CARET is given, the caret is there (keys typed before may still be on
# their way); after 30 s without that, what it read last.
import sys
import time

import pyatspi

from atspi_text import editor_text, wait_for

pid = int(sys.argv[1])
expected = sys.argv[2]
offset = int(sys.argv[3])
caret = int(sys.argv[4]) if len(sys.argv) > 4 else None

text = wait_for("the text never read as expected",
                lambda: editor_text(pid, lambda found: found.queryText().getText(0, -1) == expected)).queryText()
deadline = time.monotonic() + 30
while caret is not None and text.caretOffset != caret and time.monotonic() < deadline:
    time.sleep(0.1)
line, start, end = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
print("%d|%d|%d|%d|%s" % (text.characterCount, text.caretOffset, start, end, line.replace("\n", "\\n")))
