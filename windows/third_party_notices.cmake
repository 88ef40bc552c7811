# Writes THIRD-PARTY-NOTICES.txt for the zip: the copyright and licence
# notices of the libraries that the link puts into accrue.exe, each taken
# from the copyright file of the Debian package that holds it.
#
#   cmake -DINPUT=notices-input.cmake -DOUTPUT=THIRD-PARTY-NOTICES.txt -P third_party_notices.cmake
#
# INPUT sets notice_libraries (the libraries' names as the notice gives
# them), notice_packages and notice_files (each one's package and its
# copyright file, in the same order).
include(${INPUT})
set(text "accrue.exe is linked statically with the libraries below. Their copyright\n")
string(APPEND text "and licence notices follow, as the toolchain that built it ships them.\n")
string(APPEND text "(GCC's own runtime, also linked in, asks for none under the GCC Runtime\n")
string(APPEND text "Library Exception.)\n\n")
list(LENGTH notice_libraries count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET notice_libraries ${i} library)
  list(GET notice_packages ${i} package)
  string(APPEND text "- ${library}: from ${package}\n")
endforeach()
list(REMOVE_DUPLICATES notice_files)
foreach(file IN LISTS notice_files)
  file(READ ${file} copyright)
  string(APPEND text "\n\n==== ${file} ====\n\n${copyright}")
endforeach()
file(WRITE ${OUTPUT} "${text}")
