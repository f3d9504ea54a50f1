#!/usr/bin/python3
# Cuts a range of the editor's text as a screen reader does, through the
# accessibility bus, and reads the clipboard as another program gets it:
# usage atspi_cut.py PID FILE START END, FILE holding the text the editor
# shows (UTF-8, CR LF). Prints "asked|clipboard|deleted|rest", the first
# three in characters, rest "kept" when the text left is the text before
# the cut less what the clipboard holds, else what it is.
import subprocess
import sys

from atspi_text import editor_text, wait_for

pid = int(sys.argv[1])
with open(sys.argv[2], encoding="utf-8", newline="") as f:
    original = f.read().replace("\r\n", "\n")
start = int(sys.argv[3])
end = int(sys.argv[4])


def find_text():
    return editor_text(pid, lambda found: found.queryText().characterCount == len(original))


def clipboard():
    read = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, timeout=10)
    return read.stdout.decode("utf-8") if read.returncode == 0 else ""


editor = wait_for("the text never read as expected", find_text)
text = editor.queryText()
editor.queryEditableText().cutText(start, end)
left = wait_for("the cut deleted nothing",
                lambda: [text.characterCount] if text.characterCount < len(original) else None)[0]
cut = wait_for("the clipboard holds nothing", clipboard)
# What is left is short enough to be read whole.
rest = text.getText(0, -1)
if len(rest) != left:
    sys.exit("the text left reads %d characters of %d" % (len(rest), left))
kept = cut == original[start:start + len(cut)] and rest == original[:start] + original[start + len(cut):]
print("%d|%d|%d|%s" % (end - start, len(cut), len(original) - left,
                       "kept" if kept else rest[:40].replace("\n", "\\n")))
