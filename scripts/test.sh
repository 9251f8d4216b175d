#!/usr/bin/env bash
# Installs what is missing, builds Quorix with its tests and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh --tests
cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIX_BUILD_TESTS=ON
cmake --build build-tests -j"$(nproc)"
bash scripts/on-loopback.sh ctest --test-dir build-tests --output-on-failure -j2
