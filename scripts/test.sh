#!/usr/bin/env bash
# Installs what is needed, builds both targets and runs every test: the POSIX build, the same
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows build (under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${SKIP_DEPS:-}" = 1 ] || scripts/install-deps.sh
for preset in posix sanitize windows; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
if [ -x fuzz/run.sh ]; then
  echo "=== fuzz"
  fuzz/run.sh
fi
