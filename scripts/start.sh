#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
if [ -x "$root/build/app/memscape" ]; then
  exec "$root/build/app/memscape" "$@"
fi
echo "The build failed: build/app/memscape was not made (see the messages above)." >&2
exit 1
