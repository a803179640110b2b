# Installation: the two shared libraries, the public headers, the vornel
# tool, the bundled examples, a CMake package (Vornel::Vornel, Vornel::units)
# and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VORNEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vornel)

# Installed binaries find libvornel_units by a path relative to themselves,
# so the tree works wherever it is unpacked.
file(RELATIVE_PATH _vornel_bin_to_lib
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
set_target_properties(Vornel PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(vornel_units PROPERTIES EXPORT_NAME units)

install(TARGETS Vornel vornel_units EXPORT VornelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/vornel
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")

if(TARGET vornel)
  set_target_properties(vornel PROPERTIES INSTALL_RPATH "$ORIGIN/${_vornel_bin_to_lib}")
  install(TARGETS vornel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The bundled flash tables and the example hosts that the docs build.
file(GLOB _vornel_examples ${PROJECT_SOURCE_DIR}/examples/*.json)
install(FILES ${_vornel_examples}
  ${PROJECT_SOURCE_DIR}/examples/host.c ${PROJECT_SOURCE_DIR}/examples/host.cpp
  ${PROJECT_SOURCE_DIR}/examples/host.f90
  DESTINATION ${CMAKE_INSTALL_DATADIR}/vornel/examples)

install(EXPORT VornelTargets
  NAMESPACE Vornel::
  FILE VornelTargets.cmake
  DESTINATION ${VORNEL_CMAKE_DIR})
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/VornelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VornelConfig.cmake
  INSTALL_DESTINATION ${VORNEL_CMAKE_DIR})
# 0.x releases promise nothing across minor versions.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/VornelConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/VornelConfig.cmake
  ${PROJECT_BINARY_DIR}/VornelConfigVersion.cmake
  DESTINATION ${VORNEL_CMAKE_DIR})

# pkg-config: paths relative to the file itself, so a relocated tree works.
file(RELATIVE_PATH _vornel_pc_to_prefix
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" _vornel_pc_to_prefix "${_vornel_pc_to_prefix}")
set(VORNEL_PC_PREFIX "\${pcfiledir}/${_vornel_pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/vornel.pc.in
  ${PROJECT_BINARY_DIR}/vornel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vornel.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The Python package, where /usr/bin/python3 looks under the prefix: Debian
# reads lib/python3/dist-packages under /usr and lib/python3.X/dist-packages
# under /usr/local; any other prefix needs that directory on PYTHONPATH.
# The installed package finds the libraries, the tool and the examples of
# its own prefix through paths relative to itself (vornel/_install.py), and
# carries the project version as a literal (vornel/_version.py).
set(VORNEL_INSTALL_PYTHON /usr/bin/python3)
if(EXISTS ${VORNEL_INSTALL_PYTHON})
  execute_process(COMMAND ${VORNEL_INSTALL_PYTHON} -c
      "import sys; print('%d.%d' % sys.version_info[:2])"
    OUTPUT_VARIABLE _vornel_python_version OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(_vornel_python_dir lib/python3/dist-packages)
  else()
    set(_vornel_python_dir lib/python${_vornel_python_version}/dist-packages)
  endif()
  set(VORNEL_PYTHON_INSTALL_DIR ${_vornel_python_dir} CACHE STRING
    "Directory of the installed Python package vornel, relative to the prefix")
  set(_vornel_py ${CMAKE_INSTALL_PREFIX}/${VORNEL_PYTHON_INSTALL_DIR}/vornel)
  file(RELATIVE_PATH _vornel_py_to_lib ${_vornel_py} ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
  file(RELATIVE_PATH _vornel_py_to_bin ${_vornel_py} ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR})
  file(RELATIVE_PATH _vornel_py_to_examples ${_vornel_py}
    ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/vornel/examples)
  file(WRITE ${PROJECT_BINARY_DIR}/python-install/_install.py
    "\"\"\"Where cmake --install put the rest of Vornel, relative to this package.\"\"\"\n"
    "LIBDIR = \"${_vornel_py_to_lib}\"\n"
    "BINDIR = \"${_vornel_py_to_bin}\"\n"
    "EXAMPLES = \"${_vornel_py_to_examples}\"\n")
  file(WRITE ${PROJECT_BINARY_DIR}/python-install/_version.py
    "\"\"\"The package version, from the project version of CMakeLists.txt.\"\"\"\n"
    "__version__ = \"${PROJECT_VERSION}\"\n")
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/vornel/
    DESTINATION ${VORNEL_PYTHON_INSTALL_DIR}/vornel
    FILES_MATCHING PATTERN "*.py" PATTERN "py.typed"
    PATTERN "_version.py" EXCLUDE
    PATTERN "__pycache__" EXCLUDE)
  install(FILES ${PROJECT_BINARY_DIR}/python-install/_install.py
    ${PROJECT_BINARY_DIR}/python-install/_version.py
    DESTINATION ${VORNEL_PYTHON_INSTALL_DIR}/vornel)
endif()

# The Fortran module source: .mod files belong to one compiler and its
# version, so Fortran hosts compile the module themselves.
install(FILES ${PROJECT_SOURCE_DIR}/fortran/vornel.f90
  DESTINATION ${CMAKE_INSTALL_DATADIR}/vornel/fortran)
# The licence travels with the binaries, and with it the README and the
# changes of each release.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The guides that the README and the tool's help point at, beside the
# README as in the source tree.
file(GLOB _vornel_docs ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${_vornel_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
