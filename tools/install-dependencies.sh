#!/usr/bin/env bash
# Installs what building and testing need and is missing: the Debian packages of tools/debian-packages.txt (as
# root, or through sudo) and the npm packages of the page and the stand-in. ./run.sh and ./test.sh start with it.
set -euo pipefail
cd "$(dirname "$0")/.."

install_debian_packages() {
  local missing=()
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done < tools/debian-packages.txt
  ((${#missing[@]} == 0)) && return 0
  echo "installing Debian packages: ${missing[*]}"
  local sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

# Node.js comes with the machine: Debian 12's own is older than the page's and the stand-in's tools accept.
require_node() {
  local version
  version=$(node --version 2>/dev/null || true)
  if [[ ! $version =~ ^v([0-9]+)\. ]] || ((BASH_REMATCH[1] < 20)) || ! command -v npm >/dev/null; then
    echo "Node.js 20 or newer with npm is needed (found: ${version:-no node}); install it and run again" >&2
    exit 1
  fi
}

# A clean install from the lock file, unless the folder was installed from this lock file already.
npm_install() {
  local dir=$1
  [[ -f "$dir/package-lock.json" ]] || return 0
  [[ "$dir/node_modules/.package-lock.json" -nt "$dir/package-lock.json" ]] && return 0
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
}

install_debian_packages
require_node
pids=()
for dir in web devserver; do npm_install "$dir" & pids+=($!); done
for pid in "${pids[@]}"; do wait "$pid"; done
