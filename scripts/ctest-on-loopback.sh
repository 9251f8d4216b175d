#!/usr/bin/env bash
# Runs ctest with the given arguments inside a network namespace of its own that has only
# loopback: a test that would send anything to the LAN or its gateway (a router search, a query
# past the loopback pages) finds no way out and fails instead of leaking. The tests that build
# namespaces of their own make them inside this one.
# Where no namespace may be made (a developer's machine without root), the tests run on the
# host network, and the first line says so.
set -euo pipefail

if unshare -n true 2>/dev/null; then
    exec unshare -n bash -c 'ip link set lo up && exec ctest "$@"' ctest "$@"
fi
echo "ctest-on-loopback: no network namespace of its own (unshare -n refused): the tests run on the host network" >&2
exec ctest "$@"
