#!/usr/bin/env bash
# Usage: run.sh CASE MEMO MEMO_NOFORM
# Runs one end-to-end case against the real executables.
here=$(dirname "$0")
source "$here/lib.sh"
CASE=$1
MEMO=$2
MEMO_NOFORM=${3:-}
source "$here/cases.sh"
"case_$CASE"
echo "PASS: $CASE"
