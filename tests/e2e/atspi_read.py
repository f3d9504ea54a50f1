#!/usr/bin/python3
# Reads the editor's text as a screen reader does, through the
# accessibility bus: usage atspi_read.py PID EXPECTED_TEXT OFFSET.
# Prints the character count, the caret and the line at OFFSET as
# "count|caret|start|end|line", once the text is EXPECTED_TEXT.
import sys

import pyatspi

from atspi_text import editor_text, wait_for

pid = int(sys.argv[1])
expected = sys.argv[2]
offset = int(sys.argv[3])

text = wait_for("the text never read as expected",
                lambda: editor_text(pid, lambda found: found.queryText().getText(0, -1) == expected)).queryText()
line, start, end = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
print("%d|%d|%d|%d|%s" % (text.characterCount, text.caretOffset, start, end, line.replace("\n", "\\n")))
