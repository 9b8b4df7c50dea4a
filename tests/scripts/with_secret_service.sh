#!/usr/bin/env bash
# Runs each case of a GoogleTest binary that matches the filter against a private Secret Service of its own: a
# fresh session bus, home folder and gnome-keyring whose login collection is unlocked with a throwaway password.
# Exits 77 (skipped) where the tools for that are missing.
set -euo pipefail
tests=$1
filter=$2

for tool in dbus-run-session gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

cases=$("$tests" --gtest_list_tests --gtest_filter="$filter" | awk '/^[^ ]/ {suite = $1} /^  / {print suite $1}')
[[ -n $cases ]] || { echo "no test case matches $filter"; exit 1; }

failed=0
for case in $cases; do
  home=$(mktemp -d)
  mkdir -m 700 "$home/run"
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" \
    dbus-run-session -- bash -c '
      printf throwaway | gnome-keyring-daemon --unlock --components=secrets >/dev/null
      # The host uses only a keyring that already runs, so wait until this one holds its name.
      for _ in $(seq 100); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
          org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q "boolean true" && break
        sleep 0.05
      done
      CVA_PRIVATE_SECRET_SERVICE=1 "$0" --gtest_filter="$1" --gtest_brief=1' "$tests" "$case" \
    >"$home/log" 2>&1 || status=$?
  grep -v "Failed to set fd limit" "$home/log" || true  # a warning of the bus daemon when run as root
  if ((status != 0)); then
    echo "FAILED: $case"
    failed=$((failed + 1))
  fi
  rm -rf "$home"
done
echo "$(wc -w <<<"$cases") case(s) on a private Secret Service, $failed failed"
((failed == 0))
