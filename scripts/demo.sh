#!/usr/bin/env bash
# Installs what is missing, builds the engine and runs the demonstration host.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target tarvex_demo tvpp_locales tvpp_kb_edit_demo
# The demo reads kb/ as the build enciphered it into build/kb.
build/examples/tarvex_demo "$PWD/build/kb"
# The object model over the same knowledge base.
build/examples/tvpp_locales "$PWD/build/kb"
# An editor's loop on a temporary copy: every kind run, a definition copied,
# edited, saved, run by the engine alone and read back.
build/examples/tvpp_kb_edit_demo "$PWD/build/kb"
