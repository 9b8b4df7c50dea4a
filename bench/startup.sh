#!/usr/bin/env bash
# Start-up and memory: the application against a bare GTK + WebKitGTK window of our own loading a page of the
# same sizes through the same scheme, and the application with its web sandbox against it without, in
# interleaved rounds (default 15) under Xvfb and a private session bus that starts no services. Prints the
# medians and the ratios; fails when any start did not reach its first command. Needs web/dist.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_build.sh
rounds=${1:-15}
build=build-bench-startup
[[ -f web/dist/index.html ]] || { echo "build the page first: cd web && npm run build" >&2; exit 1; }
bench_build "$build" all -DCVA_BUILD_SHELL=ON -DCVA_TEST_BUILD=OFF
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/bus.conf" <<CONF
<busconfig><type>session</type><listen>unix:dir=$work</listen><auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session --config-file="$work/bus.conf" -- \
  "$build/bench/startup_bench" "$build/corvane-ai" "$build/bench/startup_peer_window" web/dist "$rounds" \
  2> >(grep -v -E 'WARNING|fd limit|^$' >&2)
