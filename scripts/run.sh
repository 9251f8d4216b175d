#!/usr/bin/env bash
# Installs what is missing, builds Quorix and starts it. It reads build/quorix.ini when that file
# exists (portable use), otherwise ~/.config/quorix/quorix.ini; `build/quorix --help` says which.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUORIX_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)" --target quorix
exec build/quorix
