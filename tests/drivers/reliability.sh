#!/usr/bin/env bash
# The long reliability runs, outside the default test run:
#   10^6 fuzzed inputs, the churn of 1000 clients, a soak of 10^6 passes, and the g15daemon
#   killed and restarted 20 times.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/install-deps.sh test
cmake --preset default >/dev/null
cmake --build --preset default

echo "=== Fuzzing: 10^6 inputs"
tests/drivers/fuzz.sh 1000000
echo "=== Churn: 1000 clients started and killed at random"
ctest --preset default -L long --output-on-failure
echo "=== Soak: 10^6 passes"
tests/drivers/soak.sh 1000000
echo "=== The g15daemon killed and restarted 20 times"
tests/drivers/g15daemon-restarts.sh
