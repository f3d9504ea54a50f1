#!/usr/bin/env bash
# Usage: run.sh CASE MEMO TOOLS_FOLDER
# Runs one end-to-end case against the real executables: memo, and from the
# tests' folder the variants built with a resource missing or damaged and
# the tools that read pixels and play the session manager.
here=$(dirname "$0")
source "$here/lib.sh"
CASE=$1
MEMO=$2
MEMO_NOFORM=$3/memo-noform
MEMO_BADSTYLE=$3/memo-badstyle
MEMO_OTHERSTYLE=$3/memo-otherstyle
XPIXEL=$3/xpixel
XSMP=$3/xsmp
source "$here/cases.sh"
"case_$CASE"
echo "PASS: $CASE"
