#!/usr/bin/env bash
# scripts/xvfb-session --web on machines where WebKit's sandbox cannot be set up: the command is
# skipped (exit 77) with the reason, and never run without the sandbox. Where it can, the command
# runs, and never with the sandbox switched off. Stand-ins for bubblewrap and the D-Bus proxy play
# the machine.
#   web_skip_test.sh <path of xvfb-session>
set -u
session="$1"
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-web-skip.XXXXXX")
trap 'rm -rf "$work"' EXIT

fake() {  # fake <folder> <program> <exit code> [message]
  mkdir -p "$work/$1"
  printf '#!/bin/sh\n%s\nexit %s\n' "${4:+echo \"$4\" >&2}" "$3" >"$work/$1/$2"
  chmod +x "$work/$1/$2"
}
fake empty .keep 0
fake no-namespaces bwrap 1 "bwrap: No permissions to create new namespace"
fake no-proxy bwrap 0
fake sandbox bwrap 0
fake sandbox xdg-dbus-proxy 0

# The command leaves a mark when it runs, and says whether the sandbox was switched off for it.
command=(sh -c 'touch "$0/ran"; [ -z "${WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS+set}" ] || exit 9; exit 3' "$work")

failures=0
check() {  # check <name> <PATH> <exit code> <text the output must hold> <ran: yes|no>
  rm -f "$work/ran"
  local out code
  out=$(PATH="$2" WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 "$BASH" "$session" --web "${command[@]}" 2>&1)
  code=$?
  local ran=no
  [ -e "$work/ran" ] && ran=yes
  if [ "$code" != "$3" ] || [[ "$out" != *"$4"* ]] || [ "$ran" != "$5" ]; then
    echo "FAIL $1: exit $code (want $3), ran $ran (want $5), output: $out"
    failures=$((failures + 1))
  else
    echo "ok $1"
  fi
}

check "no bubblewrap" "$work/empty" 77 \
  "SKIPPED: WebKit's sandbox cannot run on this machine (bubblewrap (bwrap) is not installed)" no
check "no D-Bus proxy" "$work/no-proxy" 77 "xdg-dbus-proxy is not installed" no
check "bubblewrap without namespaces" "$work/no-namespaces:$PATH" 77 \
  "bubblewrap cannot make its namespaces here: bwrap: No permissions to create new namespace" no
check "a machine with the sandbox" "$work/sandbox:$PATH" 3 "" yes

[ "$failures" = 0 ] && echo "4 passed, 0 failed" || echo "$((4 - failures)) passed, $failures failed"
exit "$failures"
