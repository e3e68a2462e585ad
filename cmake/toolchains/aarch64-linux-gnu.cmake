# Cross build for 64-bit ARM Linux with Debian's aarch64 toolchain and its
# arm64 multiarch packages; the tests run under user-mode emulation.
#
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
#
# Needs g++-aarch64-linux-gnu, qemu-user and libgtest-dev:arm64,
# libgmock-dev:arm64, android-liblog-dev:arm64 and the arm64 EGL, GLES and
# Mesa (KELVO_WITH_ARM64=1 scripts/setup-deps.sh installs them). No arm64 JVM
# is needed: a cross build leaves the Java side out (KELVO_BUILD_JAVA defaults
# to OFF) and compiles the bridge against the build machine's JNI headers.
# Mesa's llvmpipe runs under the emulator too: it compiles shaders to arm64
# code, which the emulator translates like the rest.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The multiarch triplet: the top-level CMakeLists.txt finds liblog under
# /usr/lib/aarch64-linux-gnu/android by it, and find_package looks for GTest's
# package files in /usr/lib/aarch64-linux-gnu/cmake, not in the build
# machine's.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# The arm64 libraries and headers are installed into the build machine's own
# tree (multiarch), and the cross toolchain's libc sits under
# /usr/aarch64-linux-gnu. Libraries, headers and packages are looked up in
# those two roots only, where the triplet above picks the arm64 folders;
# programs (javac, python3) are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest runs every test program through the emulator. With libc6:arm64
# installed (android-liblog-dev:arm64 pulls it in), the loader named in the
# programs, /lib/ld-linux-aarch64.so.1, must come from the same tree as the
# multiarch libc: -L / does that. With -L /usr/aarch64-linux-gnu the cross
# toolchain's loader meets the multiarch libc, and a program that waits on
# another thread (every test with a render thread) hangs at full CPU.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
