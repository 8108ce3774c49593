#!/usr/bin/env bash
# The real g15daemon (against the virtual keyboard) killed and stopped, then started again,
# twenty times under one running applet, which must show a fresh page after each return.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset default >/dev/null
cmake --build --preset default --target qvo_g15daemon_tests virtual_g15 qvo-lcd fake-client
tests/support/isolated.sh build/default/tests/e2e/qvo_g15daemon_tests \
  --gtest_also_run_disabled_tests --gtest_filter='*TwentyRestarts*'
