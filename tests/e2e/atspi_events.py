#!/usr/bin/python3
# Listens on the accessibility bus as a screen reader does and prints, a
# line each, the focus, caret and window events it hears: "TYPE ROLE
# DETAIL1", and for the focus of a text what a reader reads there, its
# caret and the line at the caret, as "focus: text 0|CARET|LINE". Prints
# "listening" first; programs started after that report these events.
import sys

import pyatspi


def heard(event):
    try:
        role = event.source.getRoleName().replace(" ", "-")
        line = "%s %s %d" % (event.type, role, event.detail1)
        if event.type == "focus:" and event.source.getRole() == pyatspi.ROLE_TEXT:
            text = event.source.queryText()
            caret = text.caretOffset
            at, _, _ = text.getTextAtOffset(caret, pyatspi.TEXT_BOUNDARY_LINE_START)
            line += "|%d|%s" % (caret, at.replace("\n", "\\n"))
    except Exception as error:
        line = "%s unreadable: %s" % (event.type, error)
    print(line, flush=True)


pyatspi.Registry.registerEventListener(heard, "focus:", "object:state-changed:focused", "object:text-caret-moved",
                                       "window:activate")
print("listening", flush=True)
pyatspi.Registry.start()
