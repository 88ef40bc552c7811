# Cross-compiling for aarch64 Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu), against the arm64 libraries that dpkg installs
# beside this machine's own (multiarch). Its programs run here under
# qemu-user, with the cross compiler's C library.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
