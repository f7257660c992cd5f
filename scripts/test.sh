#!/usr/bin/env bash
# Installs what is missing, configures, builds once and runs every test.
#   VANTORO_TEST_PRESET   the preset (asan, the default, or debug)
#   VANTORO_TEST_JOBS     jobs at a time, building and testing (default: one per processor)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# C++ formatting first: it takes a second and names the file to fix.
git ls-files -z 'src/*.cpp' 'src/*.h' | xargs -0 clang-format --dry-run -Werror

preset=${VANTORO_TEST_PRESET:-asan}
jobs=${VANTORO_TEST_JOBS:-$(nproc)}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
# clang builds the fuzz preset and refuses some code that GCC accepts: every source of this build once more through
# clang, syntax only (through ccache, as the build compiles).
python3 scripts/clang-check.py "build/$preset" "$jobs"
# The browser test's driver: playwright-core from its lock file (it downloads no browser; the test uses Debian's).
(cd src/bridge/browser && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
# The backend stand-in that the service's and the front end's tests start, with the client its tests use.
(cd src/testing/backend-standin && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
ctest --preset "$preset" -j "$jobs" --timeout 300

if [ -f frontend/package.json ]; then
  bash scripts/test-frontend.sh
fi
