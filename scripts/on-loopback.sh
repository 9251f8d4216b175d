#!/usr/bin/env bash
# Runs a command inside a network namespace of its own that has only loopback: a test or
# benchmark that would send anything to the LAN or its gateway (a router search, a query past the
# loopback pages) finds no way out and fails instead of leaking. Tests that build namespaces of
# their own make them inside this one.
# Where no namespace may be made (a developer's machine without root), the command runs on the
# host network, and the first line says so.
#   on-loopback.sh ctest --test-dir build-tests ...
set -euo pipefail

if unshare -n true 2>/dev/null; then
    echo "on-loopback: $1 runs in a network namespace of its own with loopback only" >&2
    exec unshare -n bash -c 'ip link set lo up && exec "$@"' on-loopback "$@"
fi
echo "on-loopback: no network namespace of its own (unshare -n refused): $1 runs on the host network" >&2
exec "$@"
