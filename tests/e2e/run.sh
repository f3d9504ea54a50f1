#!/usr/bin/env bash
# Usage: run.sh CASE PROGRAM_FOLDER XPIXEL XSMP
# Runs one end-to-end case against the real executables: memo, and the
# variants built with a resource missing or damaged.
here=$(dirname "$0")
source "$here/lib.sh"
CASE=$1
MEMO=$2/memo
MEMO_NOFORM=$2/memo-noform
MEMO_BADSTYLE=$2/memo-badstyle
MEMO_OTHERSTYLE=$2/memo-otherstyle
XPIXEL=$3
XSMP=$4
source "$here/cases.sh"
"case_$CASE"
echo "PASS: $CASE"
