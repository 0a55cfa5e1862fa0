#!/bin/bash
# Builds the project twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs the whole suite, unit and CLI tests, in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${ZB_SKIP_SANITIZE:-0}" != 1 ]; then
    cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZB_SANITIZE=ON >/dev/null
    cmake --build build-san -j "$jobs"
    # Every sanitizer report is also written to a file of its own: a CLI test that expects a program
    # to fail would take the sanitizer's exit status for the expected failure, so any report, in any
    # process of any test, fails the run. Leaks are not checked: the programs keep their tables until
    # they exit, and a fatal message ends them with their buffers in use.
    san_logs=$(mktemp -d)
    trap 'rm -rf "$san_logs"' EXIT
    rc=0
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:log_path=$san_logs/asan \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$san_logs/ubsan \
        ctest --test-dir build-san --output-on-failure -j "$jobs" || rc=$?
    if [ -n "$(ls -A "$san_logs")" ]; then
        echo "Sanitizer reports:"
        cat "$san_logs"/*
        rc=1
    fi
    exit $rc
fi
