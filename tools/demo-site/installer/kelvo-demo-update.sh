#!/bin/sh
# The demo site's update installer. It installs nothing: it notes the arguments it was started
# with, one line per start, so that a person or a test can see that the client's update command
# ran it (and how), and ends.
marker=${KELVO_DEMO_UPDATE_MARKER:-${XDG_DATA_HOME:-$HOME/.local/share}/kelvo-demo-update.log}
mkdir -p "$(dirname "$marker")" 2>/dev/null
printf '%s\n' "$*" >>"$marker"
exit 0
