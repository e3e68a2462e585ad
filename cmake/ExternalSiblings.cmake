# KELVO_SIBLINGS=external: the sibling libraries come prebuilt from outside
# (the toolkit's own builds on a device, or an installed copy of the
# stand-ins) instead of being built from siblings/. The library still
# compiles against its own declarations in pencommon/platform/; only the
# shared objects are taken from outside, so they must implement those
# declarations with the same ABI.
#
#   -DKELVO_SIBLINGS=external -DKELVO_SIBLINGS_PREFIX=<prefix>
#       finds libKelvo<Name>.so in <prefix>/lib, <prefix>/<libdir> or <prefix>
#   -DKELVO_SIBLING_BASE_LIBRARY=<path> (and _RENDERER_, _GRAPHICS_, _MODEL_,
#   _SYSTEMPROPERTIES_) name single files instead, or override some.
#
# The test suite needs the stand-ins' test hooks (their headers, installed
# under <prefix>/include/KelvoSiblings by the KelvoSiblings component); with
# the real libraries build with -DKELVO_BUILD_TESTS=OFF.

set(KELVO_SIBLINGS_PREFIX "" CACHE PATH "Where the prebuilt sibling libraries are (KELVO_SIBLINGS=external)")

# The exported package must make the same imported targets for plug-ins built
# against the installed library; this text goes into it.
set(KELVO_PACKAGE_SIBLINGS "")
set(KELVO_SIBLINGS_LIBRARY_DIRS "")
foreach(name SystemProperties Base Renderer Graphics Model)
  string(TOUPPER ${name} upper)
  # Search the prefix as given, also when a toolchain file confines finding
  # to its sysroot (the NDK's does).
  find_library(KELVO_SIBLING_${upper}_LIBRARY NAMES Kelvo${name}
    HINTS ${KELVO_SIBLINGS_PREFIX}/lib ${KELVO_SIBLINGS_PREFIX}/${CMAKE_INSTALL_LIBDIR} ${KELVO_SIBLINGS_PREFIX}
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  set(path "${KELVO_SIBLING_${upper}_LIBRARY}")
  if(NOT path OR NOT EXISTS "${path}")
    message(FATAL_ERROR "KELVO_SIBLINGS=external: libKelvo${name}.so not found; "
      "give KELVO_SIBLINGS_PREFIX or KELVO_SIBLING_${upper}_LIBRARY")
  endif()
  add_library(Kelvo::${name} SHARED IMPORTED GLOBAL)
  set_target_properties(Kelvo::${name} PROPERTIES IMPORTED_LOCATION "${path}")
  string(APPEND KELVO_PACKAGE_SIBLINGS
    "if(NOT TARGET Kelvo::${name})\n"
    "  add_library(Kelvo::${name} SHARED IMPORTED)\n"
    "  set_target_properties(Kelvo::${name} PROPERTIES IMPORTED_LOCATION \"${path}\")\n"
    "endif()\n")
  get_filename_component(dir "${path}" DIRECTORY)
  list(APPEND KELVO_SIBLINGS_LIBRARY_DIRS "${dir}")
endforeach()
list(REMOVE_DUPLICATES KELVO_SIBLINGS_LIBRARY_DIRS)
message(STATUS "Sibling libraries from outside: ${KELVO_SIBLINGS_LIBRARY_DIRS}")

# Off the device the loader needs telling where the siblings are, in the build
# tree and once installed; on a device they sit beside the library in the
# application's library folder and $ORIGIN finds them.
list(APPEND KELVO_LIB_RPATH ${KELVO_SIBLINGS_LIBRARY_DIRS})

set(KELVO_SIBLINGS_HOOKS_DIR "${KELVO_SIBLINGS_PREFIX}/include/KelvoSiblings"
  CACHE PATH "The stand-ins' test hook headers (for the test suite, benchmarks and fuzzers)")

# Stand-ins built on GL install their GL headers beside the hooks; the sample
# pens then draw with GLES as theirs do. Other siblings need the option off.
if(KELVO_STANDIN_GL AND NOT EXISTS "${KELVO_SIBLINGS_HOOKS_DIR}/renderer/StandInGL.h")
  message(FATAL_ERROR "KELVO_SIBLINGS=external with KELVO_STANDIN_GL=ON: ${KELVO_SIBLINGS_HOOKS_DIR} "
    "has no renderer/StandInGL.h (siblings built without GL, or not the stand-ins); "
    "configure with -DKELVO_STANDIN_GL=OFF")
endif()
