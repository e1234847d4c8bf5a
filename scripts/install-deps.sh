#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the
# fuzz targets need. Safe to run again: packages already present are kept.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config ccache
  libexpat1-dev libicu-dev libpcre2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev lld
  libexttextcat-dev libexttextcat-data libcld2-dev zlib1g-dev
  manpages manpages-de manpages-es manpages-fr manpages-it manpages-nl manpages-pt-br
  acl
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi
