#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, when missing.
# Runs as root (CI) or through sudo.
set -euo pipefail

packages=(
  cmake make g++ clang libclang-rt-14-dev binutils pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  android-liblog-dev
  libegl-dev libgles-dev libegl-mesa0   # the stand-ins' render thread on GL: EGL, GLES 3, Mesa's llvmpipe
  openjdk-17-jdk-headless junit4
  chromium   # the pen lab's browser test drives it headless
  libnetty-java   # the pen lab's server: HTTP and its WebSocket stream, on an event loop
)
# The benchmarks' lock-free reference queue (scripts/bench.sh sets this).
if [ -n "${KELVO_WITH_BENCHMARKS:-}" ]; then packages+=(libconcurrentqueue-dev); fi
# The arm64 stage (scripts/test.sh sets this): the cross toolchain, the
# user-mode emulator and the test dependencies from Debian's arm64 archive.
arm64=0
if [ -n "${KELVO_WITH_ARM64:-}" ]; then
  arm64=1
  packages+=(g++-aarch64-linux-gnu qemu-user
    libgtest-dev:arm64 libgmock-dev:arm64 android-liblog-dev:arm64
    libegl-dev:arm64 libgles-dev:arm64 libegl-mesa0:arm64)
fi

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
# The archive's arm64 lists come only with the architecture added, before the
# update below.
if [ $arm64 -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${sudo_cmd[@]}" dpkg --add-architecture arm64
fi
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
