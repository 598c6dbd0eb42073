# The package script of cpack -G External: the install tree that CPack has
# staged, harvested into a description document by kalvenstoke-harvest and
# built into a package by kalvenstoke-pack.
#
# A project sets, before include(CPack):
#   set(CPACK_EXTERNAL_PACKAGE_SCRIPT "${KALVENSTOKE_CPACK_SCRIPT}")
#   set(CPACK_EXTERNAL_ENABLE_STAGING ON)
#   set(CPACK_KALVENSTOKE_UPGRADE_CODE "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}")
# The header comes from CPACK_PACKAGE_NAME (also the install folder's name,
# with the version, under Program Files), CPACK_PACKAGE_VERSION (or
# CPACK_KALVENSTOKE_VERSION where the installer cannot read the former, as
# 1.4.0-rc1) and CPACK_PACKAGE_VENDOR. Optional: CPACK_KALVENSTOKE_PRODUCT_CODE,
# CPACK_KALVENSTOKE_FEATURE, CPACK_KALVENSTOKE_EXCLUDE (a list of globs),
# CPACK_KALVENSTOKE_COMPONENT_PER_FILE, CPACK_KALVENSTOKE_STRICT. The package
# is ${CPACK_PACKAGE_FILE_NAME}.msi in CPack's output folder.

# The programs lie in <prefix>/lib/kalvenstoke/, this script in
# <prefix>/lib/cmake/Kalvenstoke/; CPACK_KALVENSTOKE_HARVEST_EXECUTABLE and
# CPACK_KALVENSTOKE_PACK_EXECUTABLE name others.
get_filename_component(_kalvenstoke_programs "${CMAKE_CURRENT_LIST_DIR}/../../kalvenstoke" ABSOLUTE)
if(NOT CPACK_KALVENSTOKE_HARVEST_EXECUTABLE)
  set(CPACK_KALVENSTOKE_HARVEST_EXECUTABLE "${_kalvenstoke_programs}/kalvenstoke-harvest")
endif()
if(NOT CPACK_KALVENSTOKE_PACK_EXECUTABLE)
  set(CPACK_KALVENSTOKE_PACK_EXECUTABLE "${_kalvenstoke_programs}/kalvenstoke-pack")
endif()

if(NOT CPACK_EXTERNAL_ENABLE_STAGING)
  message(FATAL_ERROR "Kalvenstoke: CPack staged nothing: set CPACK_EXTERNAL_ENABLE_STAGING to ON")
endif()
if(NOT CPACK_KALVENSTOKE_UPGRADE_CODE)
  message(FATAL_ERROR "Kalvenstoke: CPACK_KALVENSTOKE_UPGRADE_CODE is not set: every release of a product needs the same "
                      "upgrade code, a GUID of its own, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}")
endif()
# The name is a folder's name here and under Program Files.
if(CPACK_PACKAGE_NAME STREQUAL "" OR CPACK_PACKAGE_NAME MATCHES "[/\\]" OR CPACK_PACKAGE_NAME MATCHES "^\\.\\.?$")
  message(FATAL_ERROR "Kalvenstoke: CPACK_PACKAGE_NAME \"${CPACK_PACKAGE_NAME}\" cannot name the product's folder")
endif()
if(NOT CPACK_KALVENSTOKE_VERSION)
  set(CPACK_KALVENSTOKE_VERSION "${CPACK_PACKAGE_VERSION}")
endif()

# CPack stages each component in a folder of its own below the staging
# folder when the project installs more than one (CPACK_COMPONENTS_ALL),
# else all in the staging folder, under the packaging prefix. The harvest
# walks one folder named after the product: a link to the one tree, or a
# copy of the components' trees together.
set(_kalvenstoke_prefix "${CPACK_PACKAGING_INSTALL_PREFIX}")
if(_kalvenstoke_prefix STREQUAL "/")
  set(_kalvenstoke_prefix "")
endif()
set(_kalvenstoke_components)
if(NOT CPACK_MONOLITHIC_INSTALL)
  set(_kalvenstoke_components ${CPACK_COMPONENTS_ALL})
endif()
set(_kalvenstoke_trees)
if(_kalvenstoke_components)
  list(REMOVE_DUPLICATES _kalvenstoke_components)
  foreach(_kalvenstoke_component IN LISTS _kalvenstoke_components)
    if(IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}/${_kalvenstoke_component}${_kalvenstoke_prefix}")
      list(APPEND _kalvenstoke_trees "${CPACK_TEMPORARY_DIRECTORY}/${_kalvenstoke_component}${_kalvenstoke_prefix}")
    endif()
  endforeach()
elseif(IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}${_kalvenstoke_prefix}")
  set(_kalvenstoke_trees "${CPACK_TEMPORARY_DIRECTORY}${_kalvenstoke_prefix}")
endif()
if(NOT _kalvenstoke_trees)
  message(FATAL_ERROR "Kalvenstoke: CPack staged no files in ${CPACK_TEMPORARY_DIRECTORY}${_kalvenstoke_prefix}")
endif()

# Relative paths from the work folder, so that no path of the build machine
# reaches the package (a directory's key is made from its source folder).
set(_kalvenstoke_work "${CPACK_TOPLEVEL_DIRECTORY}/kalvenstoke")
set(_kalvenstoke_tree "${_kalvenstoke_work}/${CPACK_PACKAGE_NAME}")
file(REMOVE_RECURSE "${_kalvenstoke_work}")
file(MAKE_DIRECTORY "${_kalvenstoke_work}")
list(LENGTH _kalvenstoke_trees _kalvenstoke_count)
if(_kalvenstoke_count EQUAL 1)
  file(CREATE_LINK "${_kalvenstoke_trees}" "${_kalvenstoke_tree}" SYMBOLIC)
else()
  file(MAKE_DIRECTORY "${_kalvenstoke_tree}")
  foreach(_kalvenstoke_component_tree IN LISTS _kalvenstoke_trees)
    file(COPY "${_kalvenstoke_component_tree}/" DESTINATION "${_kalvenstoke_tree}")
  endforeach()
endif()

set(_kalvenstoke_harvest "${CPACK_KALVENSTOKE_HARVEST_EXECUTABLE}" --name "${CPACK_PACKAGE_NAME}" --version
                         "${CPACK_KALVENSTOKE_VERSION}" --upgrade-code "${CPACK_KALVENSTOKE_UPGRADE_CODE}")
if(CPACK_PACKAGE_VENDOR)
  list(APPEND _kalvenstoke_harvest --manufacturer "${CPACK_PACKAGE_VENDOR}")
endif()
if(CPACK_KALVENSTOKE_PRODUCT_CODE)
  list(APPEND _kalvenstoke_harvest --product-code "${CPACK_KALVENSTOKE_PRODUCT_CODE}")
endif()
if(CPACK_KALVENSTOKE_FEATURE)
  list(APPEND _kalvenstoke_harvest --feature "${CPACK_KALVENSTOKE_FEATURE}")
endif()
if(CPACK_KALVENSTOKE_COMPONENT_PER_FILE)
  list(APPEND _kalvenstoke_harvest --component-per-file)
endif()
foreach(_kalvenstoke_glob IN LISTS CPACK_KALVENSTOKE_EXCLUDE)
  list(APPEND _kalvenstoke_harvest --exclude "${_kalvenstoke_glob}")
endforeach()
execute_process(COMMAND ${_kalvenstoke_harvest} -o app.xml "${CPACK_PACKAGE_NAME}"
                WORKING_DIRECTORY "${_kalvenstoke_work}" RESULT_VARIABLE _kalvenstoke_status)
if(NOT _kalvenstoke_status EQUAL 0)
  message(FATAL_ERROR "Kalvenstoke: kalvenstoke-harvest could not describe the staged tree (${_kalvenstoke_status})")
endif()

set(_kalvenstoke_pack "${CPACK_KALVENSTOKE_PACK_EXECUTABLE}")
if(CPACK_KALVENSTOKE_STRICT)
  list(APPEND _kalvenstoke_pack --strict)
endif()
set(_kalvenstoke_package "${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi")
execute_process(COMMAND ${_kalvenstoke_pack} -o "${_kalvenstoke_package}" app.xml
                WORKING_DIRECTORY "${_kalvenstoke_work}" OUTPUT_QUIET RESULT_VARIABLE _kalvenstoke_status)
if(NOT _kalvenstoke_status EQUAL 0)
  message(FATAL_ERROR "Kalvenstoke: kalvenstoke-pack could not build ${CPACK_PACKAGE_FILE_NAME}.msi (${_kalvenstoke_status})")
endif()
# CPack copies the package into its output folder.
set(CPACK_EXTERNAL_BUILT_PACKAGES "${_kalvenstoke_package}")
