#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
kesh_install_deps
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j"$(nproc)"
if [ -x build/release/zamo_fieldlink ]; then
  exec build/release/zamo_fieldlink "$@"
fi
echo "the monitoring tool is not built yet" >&2
exit 1
