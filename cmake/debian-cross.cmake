# Cross-compiling for a Debian architecture (ACCRUE_DEBIAN_ARCH, from the
# cache or the environment: arm64, armhf, s390x...) with Debian's cross
# compiler for its GNU type (g++-s390x-linux-gnu). dpkg-architecture names
# the GNU type, the multiarch folder and the CPU; nothing here is written
# per architecture. The target's libraries are those dpkg installs beside
# this machine's own (multiarch), or, where the archive cannot install them
# beside this machine's C library, those unpacked into a sysroot of their
# own (ACCRUE_SYSROOT, or /opt/accrue-sysroot/ARCH where it exists; see
# scripts/install-deps). Its programs run here under qemu-user.
if(NOT ACCRUE_DEBIAN_ARCH)
  set(ACCRUE_DEBIAN_ARCH "$ENV{ACCRUE_DEBIAN_ARCH}")
endif()
if(NOT ACCRUE_DEBIAN_ARCH)
  message(FATAL_ERROR "cross: no Debian architecture (ACCRUE_DEBIAN_ARCH)")
endif()
if(NOT ACCRUE_SYSROOT)
  set(ACCRUE_SYSROOT "$ENV{ACCRUE_SYSROOT}")
endif()
if(NOT ACCRUE_SYSROOT AND IS_DIRECTORY /opt/accrue-sysroot/${ACCRUE_DEBIAN_ARCH})
  set(ACCRUE_SYSROOT /opt/accrue-sysroot/${ACCRUE_DEBIAN_ARCH})
endif()
# The checks' own projects (check_cxx_source_compiles) read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ACCRUE_DEBIAN_ARCH ACCRUE_SYSROOT)

function(read_debian_arch variable result)
  execute_process(COMMAND dpkg-architecture -a${ACCRUE_DEBIAN_ARCH} -q${variable}
                  OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  set(${result} "${value}" PARENT_SCOPE)
endfunction()
read_debian_arch(DEB_HOST_GNU_TYPE triplet)
read_debian_arch(DEB_HOST_MULTIARCH multiarch)
read_debian_arch(DEB_HOST_GNU_CPU cpu)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${cpu})
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${multiarch})

# qemu-user names two CPUs otherwise than GNU does.
string(REGEX REPLACE "^i[3-6]86$" "i386" qemu_cpu ${cpu})
string(REPLACE "powerpc64le" "ppc64le" qemu_cpu ${qemu_cpu})
# The architecture's own C library where dpkg installed it (multiarch),
# else the cross compiler's. (Under qemu-user 7.2 the ppc64el cross
# compiler's C library fails every program with a smashed stack; Debian's
# libc6:ppc64el runs them.)
if(EXISTS /usr/lib/${multiarch}/libc.so.6)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${qemu_cpu} -L /)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${qemu_cpu} -L /usr/${triplet})
endif()

if(ACCRUE_SYSROOT)
  # Headers and libraries from the sysroot first, then this machine's own
  # (the architecture-independent headers); the programs find the sysroot's
  # libraries under the emulator through its library path.
  set(CMAKE_FIND_ROOT_PATH ${ACCRUE_SYSROOT} /)
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
  set(libraries ${ACCRUE_SYSROOT}/usr/lib/${multiarch})
  set(CMAKE_CXX_FLAGS_INIT
      "-isystem ${ACCRUE_SYSROOT}/usr/include/${multiarch} -isystem ${ACCRUE_SYSROOT}/usr/include")
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-L${libraries} -Wl,-rpath-link,${libraries}")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "-L${libraries} -Wl,-rpath-link,${libraries}")
  set(CMAKE_MODULE_LINKER_FLAGS_INIT "-L${libraries} -Wl,-rpath-link,${libraries}")
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -E LD_LIBRARY_PATH=${libraries})
endif()
