# kalvenstoke_add_package: a package built by kalvenstoke-pack as a target of
# a CMake build.
#
#   kalvenstoke_add_package(<target> DOCUMENT <app.xml>
#                           [OUTPUT <package.msi>] [DEFINES <NAME=VALUE>...]
#                           [DEPENDS <file or target>...]
#                           [WORKING_DIRECTORY <folder>] [STRICT] [ALL])
#
# The package is <target>.msi in the current binary folder unless OUTPUT
# names another (relative to that folder); the target's property
# KALVENSTOKE_PACKAGE holds its path. Each DEFINES entry is handed on as
# -D NAME=VALUE, generator expressions included. The package is made again
# when the document, a DEPENDS entry (the files that the document installs
# and includes, the targets that make them) or kalvenstoke-pack itself
# changes. The pipeline runs in the document's folder unless
# WORKING_DIRECTORY names another, since the document's relative LOCALPATHs
# count from there. STRICT makes the schema's warnings errors, and ALL puts
# the package into the default build.
#
# Needs Kalvenstoke_PACK_EXECUTABLE (KalvenstokeConfig.cmake sets it).
include_guard(GLOBAL)

function(kalvenstoke_add_package target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ALL;STRICT" "DOCUMENT;OUTPUT;WORKING_DIRECTORY" "DEFINES;DEPENDS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kalvenstoke_add_package(${target}): unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_DOCUMENT)
    message(FATAL_ERROR "kalvenstoke_add_package(${target}): DOCUMENT names no description document")
  endif()
  if(NOT Kalvenstoke_PACK_EXECUTABLE)
    message(FATAL_ERROR "kalvenstoke_add_package(${target}): kalvenstoke-pack is not known (find_package(Kalvenstoke) first)")
  endif()

  get_filename_component(document "${arg_DOCUMENT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT arg_OUTPUT)
    set(arg_OUTPUT "${target}.msi")
  endif()
  get_filename_component(package "${arg_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(packageFolder "${package}" DIRECTORY)
  get_filename_component(packageName "${package}" NAME)
  if(arg_WORKING_DIRECTORY)
    get_filename_component(workingFolder "${arg_WORKING_DIRECTORY}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  else()
    get_filename_component(workingFolder "${document}" DIRECTORY)
  endif()

  set(options)
  if(arg_STRICT)
    list(APPEND options --strict)
  endif()
  foreach(define IN LISTS arg_DEFINES)
    list(APPEND options -D "${define}")
  endforeach()

  add_custom_command(
    OUTPUT "${package}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${packageFolder}"
    COMMAND "${Kalvenstoke_PACK_EXECUTABLE}" ${options} -o "${package}" "${document}"
    DEPENDS "${document}" "${Kalvenstoke_PACK_EXECUTABLE}" ${arg_DEPENDS}
    WORKING_DIRECTORY "${workingFolder}"
    COMMENT "Building the package ${packageName}"
    VERBATIM)
  set(all)
  if(arg_ALL)
    set(all ALL)
  endif()
  add_custom_target(${target} ${all} DEPENDS "${package}")
  set_target_properties(${target} PROPERTIES KALVENSTOKE_PACKAGE "${package}")
endfunction()
