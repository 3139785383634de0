#!/usr/bin/env bash
# Builds the module and starts the stand-in game server with it, in the
# current folder. Type qv_sv_ commands; "quit" stops it.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/deps.sh"
cmake --preset native -S "$top" >/dev/null
cmake --build "$top/build/native" -j "$(nproc)" --target qvhost qvplayer qvsv >/dev/null
exec "$top/build/native/qvhost" "$@"
