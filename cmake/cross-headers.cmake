# The tool's header-only libraries, CLI11 and nlohmann_json, for the cross
# build. They are installed for the build machine, in /usr/include, and
# their own package files would put all of /usr/include on the cross
# compiler's search path, ahead of the target C library's headers. The
# cross build instead sees each library's own folder alone, through a
# link in the build tree, and finds the targets through package files
# written here (find_package takes <Name>_DIR as it is).
set(_vornel_cross_include ${PROJECT_BINARY_DIR}/cross-headers/include)
set(_vornel_cross_packages ${PROJECT_BINARY_DIR}/cross-headers/packages)

# vornel_cross_header_package(PACKAGE TARGET HEADER): HEADER (relative to an
# include folder of the build machine) names the library's folder.
function(vornel_cross_header_package package target header)
  find_path(_vornel_${package}_include ${header}
    PATHS /usr/include /usr/local/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT _vornel_${package}_include)
    message(FATAL_ERROR "${header} not found on the build machine (scripts/install-deps.sh installs it)")
  endif()
  string(REGEX MATCH "^[^/]+" folder ${header})
  file(MAKE_DIRECTORY ${_vornel_cross_include})
  file(CREATE_LINK ${_vornel_${package}_include}/${folder}
    ${_vornel_cross_include}/${folder} SYMBOLIC)
  file(WRITE ${_vornel_cross_packages}/${package}/${package}Config.cmake
    "if(NOT TARGET ${target})\n"
    "  add_library(${target} INTERFACE IMPORTED)\n"
    "  set_target_properties(${target} PROPERTIES\n"
    "    INTERFACE_INCLUDE_DIRECTORIES \"${_vornel_cross_include}\")\n"
    "endif()\n")
  set(${package}_DIR ${_vornel_cross_packages}/${package} CACHE PATH
    "${package} headers for the cross build" FORCE)
endfunction()

vornel_cross_header_package(CLI11 CLI11::CLI11 CLI/CLI.hpp)
vornel_cross_header_package(nlohmann_json nlohmann_json::nlohmann_json nlohmann/json.hpp)
