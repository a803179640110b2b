# What a Windows release adds to each DLL: a version resource made from the
# project version, and an import library made from the DLL's export table
# for toolchains that link against a .lib (the mingw linker's own import
# library, lib<name>.dll.a, stays beside it).
enable_language(RC)
# llvm-dlltool writes the short import format that every Windows linker
# reads, the mingw linker included.
find_program(VORNEL_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool REQUIRED)

# vornel_release_dll(TARGET DEF DESCRIPTION): TARGET.dll gets a version
# resource with DESCRIPTION as its file description, and TARGET.lib, the
# import library of the exports in DEF (the module-definition file that
# TARGET links with), is made at the top of the build tree beside it.
function(vornel_release_dll target def description)
  set(VORNEL_RC_FILE_NAME ${target}.dll)
  set(VORNEL_RC_INTERNAL_NAME ${target})
  set(VORNEL_RC_DESCRIPTION ${description})
  set(VORNEL_RC_VERSION_TWEAK 0)
  if(PROJECT_VERSION_TWEAK)
    set(VORNEL_RC_VERSION_TWEAK ${PROJECT_VERSION_TWEAK})
  endif()
  set(rc ${PROJECT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/frame/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_target_properties(${target} PROPERTIES
    ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

  set(lib ${PROJECT_BINARY_DIR}/${target}.lib)
  add_custom_command(OUTPUT ${lib}
    COMMAND ${VORNEL_DLLTOOL} -m i386:x86-64 -d ${def} -D ${target}.dll -l ${lib}
    DEPENDS ${def}
    COMMENT "Import library ${target}.lib"
    VERBATIM)
  add_custom_target(${target}_import_library ALL DEPENDS ${lib})
endfunction()
