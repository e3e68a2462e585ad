#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, when missing.
# Runs as root (CI) or through sudo.
set -euo pipefail

packages=(
  cmake make g++ clang libclang-rt-14-dev binutils pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  android-liblog-dev
  openjdk-17-jdk-headless junit4
)
# The benchmarks' lock-free reference queue (scripts/bench.sh sets this).
if [ -n "${KELVO_WITH_BENCHMARKS:-}" ]; then packages+=(libconcurrentqueue-dev); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
