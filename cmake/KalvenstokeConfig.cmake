# find_package(Kalvenstoke): the installed programs and the commands that
# build a package in a CMake build (KalvenstokePackage.cmake).
#
# Sets Kalvenstoke_EXECUTABLE (the build pass), Kalvenstoke_PACK_EXECUTABLE,
# Kalvenstoke_HARVEST_EXECUTABLE and Kalvenstoke_MAKECAB_EXECUTABLE, the
# imported executables Kalvenstoke::kalvenstoke, Kalvenstoke::pack,
# Kalvenstoke::harvest and Kalvenstoke::makecab, and KALVENSTOKE_CPACK_SCRIPT,
# the script for cpack -G External.
#
# This file is installed in <prefix>/lib/cmake/Kalvenstoke/, the programs in
# <prefix>/lib/kalvenstoke/: each is found from here, so a prefix that has
# been moved (or staged with DESTDIR and unpacked elsewhere) still works.
get_filename_component(_kalvenstoke_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(_kalvenstoke_programs "${_kalvenstoke_prefix}/lib/kalvenstoke")

set(Kalvenstoke_FOUND TRUE)
foreach(_kalvenstoke_entry "EXECUTABLE;kalvenstoke;kalvenstoke" "PACK_EXECUTABLE;kalvenstoke-pack;pack"
                           "HARVEST_EXECUTABLE;kalvenstoke-harvest;harvest" "MAKECAB_EXECUTABLE;makecab;makecab")
  list(GET _kalvenstoke_entry 0 _kalvenstoke_variable)
  list(GET _kalvenstoke_entry 1 _kalvenstoke_program)
  list(GET _kalvenstoke_entry 2 _kalvenstoke_target)
  set(_kalvenstoke_path "${_kalvenstoke_programs}/${_kalvenstoke_program}")
  if(NOT EXISTS "${_kalvenstoke_path}")
    set(Kalvenstoke_FOUND FALSE)
    set(Kalvenstoke_NOT_FOUND_MESSAGE "${_kalvenstoke_path} is missing: the installation is incomplete")
    break()
  endif()
  set(Kalvenstoke_${_kalvenstoke_variable} "${_kalvenstoke_path}")
  if(NOT TARGET Kalvenstoke::${_kalvenstoke_target})
    add_executable(Kalvenstoke::${_kalvenstoke_target} IMPORTED)
    set_target_properties(Kalvenstoke::${_kalvenstoke_target} PROPERTIES IMPORTED_LOCATION "${_kalvenstoke_path}")
  endif()
endforeach()

if(Kalvenstoke_FOUND)
  set(KALVENSTOKE_CPACK_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/KalvenstokeCPack.cmake")
  include("${CMAKE_CURRENT_LIST_DIR}/KalvenstokePackage.cmake")
endif()

unset(_kalvenstoke_entry)
unset(_kalvenstoke_variable)
unset(_kalvenstoke_program)
unset(_kalvenstoke_target)
unset(_kalvenstoke_path)
unset(_kalvenstoke_programs)
unset(_kalvenstoke_prefix)
