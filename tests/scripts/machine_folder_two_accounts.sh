#!/usr/bin/env bash
# The installing step makes a root-owned machine folder; two other accounts then present one device and read
# the administrator's code file placed there. Exits 77 (skipped) where accounts cannot be switched.
set -euo pipefail
app=$1
probe=$2

[[ $(id -u) -eq 0 ]] || { echo "skipped: switching accounts needs root"; exit 77; }
command -v setpriv >/dev/null || { echo "skipped: setpriv is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -m 755 "$work/lib"
folder=$work/lib/CorvaneAI
fail() { echo "FAILED: $*"; exit 1; }

installed=$("$app" --install-machine-folder "$work/lib") || fail "the installing step"
echo "$installed"
device=${installed##* }
[[ $device =~ ^[0-9a-f]{32}$ ]] || fail "no device identifier in: $installed"
[[ $(stat -c '%u %a' "$folder") == "0 755" ]] || fail "folder is $(stat -c '%u %a' "$folder")"
for file in "$folder"/* "$folder"/.[!.]*; do
  [[ $(stat -c '%u %a' "$file") == "0 644" ]] || fail "$file is $(stat -c '%u %a' "$file")"
done

again=$("$app" --install-machine-folder "$work/lib") || fail "the second run"
[[ ${again##* } == "$device" ]] || fail "a second run changed the device: $again"
before=$(ls -A "$folder")

code="CVAC1-eyJ2IjoxfQ"
printf '\xef\xbb\xbf%s\n' "$code" >"$folder/connection-code.txt"
chmod 644 "$folder/connection-code.txt"

for uid in 65534 65533; do
  home=$work/home-$uid
  mkdir -m 700 "$home"
  chown "$uid:$uid" "$home"
  seen=$(setpriv --reuid="$uid" --regid="$uid" --clear-groups \
    env -i HOME="$home" XDG_DATA_HOME="$home/data" "$probe" "$work/lib") || fail "probe as $uid"
  echo "as $uid: $seen"
  [[ $seen == "device $device machine"$'\n'"code $code" ]] || fail "account $uid saw: $seen"
done

# The accounts only read: nothing of theirs is left in the machine folder.
[[ $(ls -A "$folder" | grep -vx connection-code.txt) == "$before" ]] || fail "the folder changed: $(ls -A "$folder")"
[[ -z $(find "$folder" ! -user 0) ]] || fail "files of other accounts: $(find "$folder" ! -user 0)"
echo "passed"
