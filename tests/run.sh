#!/bin/bash
# Checks the formatting of the sources, builds the project twice (plain, and with AddressSanitizer +
# UndefinedBehaviorSanitizer) and runs the whole suite, unit and CLI tests, in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

# Formatting: every C++ file under src/, tools/, tests/ and fuzz/ as the repo's .clang-format lays
# it out (bash .ci/deps installs clang-format); the files that differ are listed, and the run fails.
command -v clang-format >/dev/null || { echo "clang-format not found (bash .ci/deps installs it)"; exit 1; }
unformatted=()
while IFS= read -r -d '' f; do
    clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done < <(find src tools tests fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "Not formatted by .clang-format (clang-format -i FILE):"
    printf '  %s\n' "${unformatted[@]}"
    exit 1
fi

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
