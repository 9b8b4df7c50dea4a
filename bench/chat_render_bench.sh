#!/bin/sh
# The chat's markdown renderer: an answer streamed in 100-byte events against the same answer rendered once,
# at 100, 200 and 400 KB, in one run. Needs `npm ci` in web/.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/../web"
exec npx vitest bench --run --root "$here/chat-render" --environment happy-dom
