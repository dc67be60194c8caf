#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: first a normal build with the
# acceptance check of the program (scripts/acceptance.sh), then a build with AddressSanitizer and
# UndefinedBehaviorSanitizer.
#   scripts/test.sh                 both builds
#   scripts/test.sh --no-sanitize   the normal build only
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

sanitize=1
for arg in "$@"; do
  case "$arg" in
    --no-sanitize) sanitize=0 ;;
    *) echo "unknown argument: $arg" >&2; exit 2 ;;
  esac
done

kesh_install_deps
# The window and GL tests run on a virtual X server of their own, never on the desktop's.
kesh_ensure_display own

jobs=$(nproc)
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

failed=0

echo "== normal build"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs" || failed=1

echo "== acceptance (the program on a virtual X server, in a network namespace of its own)"
scripts/acceptance.sh build/release || failed=1

echo "== stations on a LAN of network namespaces (loss, gaps, interfaces that change)"
scripts/lan_test.sh --build build/release || failed=1

if [ "$sanitize" -eq 1 ]; then
  echo "== sanitizer build (address, undefined)"
  cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DKESH_SANITIZE=ON -DKESH_BUILD_BENCH=OFF
  cmake --build build/sanitize -j"$jobs"
  ctest --test-dir build/sanitize --output-on-failure -j"$jobs" || failed=1
fi

if [ "$failed" -ne 0 ]; then
  echo "some tests failed" >&2
fi
exit "$failed"
