#!/usr/bin/env bash
# Installs what is missing, builds the page, the host and the stand-in, and starts the application.
#
#   ./run.sh [application arguments]              against a local stand-in with a demo company; closing the
#                                                 window stops the stand-in
#   ./run.sh --no-demo [application arguments]    the application alone, with the user's own folders
set -euo pipefail
cd "$(dirname "$0")"

tools/install-dependencies.sh
(cd web && npm run --silent build)
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release -j "$(nproc)" --target corvane-ai
app=$PWD/build-release/corvane-ai

if [[ "${1:-}" == "--no-demo" ]]; then
  shift
  exec "$app" "$@"
fi

# The demo keeps its own home, so it neither sees nor leaves anything in the user's folders.
demo=$(mktemp -d "${TMPDIR:-/tmp}/corvane-demo-XXXXXX")
stand_in=
stop_stand_in() {
  if [[ -n $stand_in ]] && kill -0 "$stand_in" 2>/dev/null; then
    kill -TERM "$stand_in"
    wait "$stand_in" || true
  fi
  rm -rf "$demo"
}
trap stop_stand_in EXIT
trap 'exit 130' INT TERM

# The stand-in tells the person at the terminal how to connect and sign in; its start line goes to the file.
(cd devserver && exec node node_modules/tsx/dist/cli.mjs src/bin.ts --port 0 --demo) >"$demo/stand-in.json" &
stand_in=$!
until grep -q '^{.*}$' "$demo/stand-in.json"; do
  if ! kill -0 "$stand_in" 2>/dev/null; then
    echo "the stand-in company server did not start" >&2
    exit 1
  fi
  sleep 0.2
done
echo "Closing the application window stops the stand-in." >&2
certificate=$(node -e 'const [line] = require("fs").readFileSync(process.argv[1], "utf8").split("\n");
  process.stdout.write(JSON.parse(line).certFile);' "$demo/stand-in.json")

mkdir -m 0700 "$demo/home"
home=(HOME="$demo/home" XDG_CONFIG_HOME="$demo/home/.config" XDG_DATA_HOME="$demo/home/.local/share"
  XDG_CACHE_HOME="$demo/home/.cache")
# The display's cookie stays where the user's session keeps it.
if [[ -n ${XAUTHORITY:-} ]]; then
  home+=(XAUTHORITY="$XAUTHORITY")
elif [[ -f $HOME/.Xauthority ]]; then
  home+=(XAUTHORITY="$HOME/.Xauthority")
fi
env "${home[@]}" "$app" --trust-local-server="$certificate" "$@"
