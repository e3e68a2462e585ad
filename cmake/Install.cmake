# Installs what ships: the library, every public header and a CMake package,
# the stand-ins (their own component, when built), the sample pens (their
# rules are in plugins/), the jars with the tools' natives. The fixture
# plug-ins stay in the build tree. A plug-in built elsewhere does
#   find_package(KelvoPenCommon CONFIG REQUIRED)
#   target_link_libraries(MyPen PRIVATE Kelvo::PenCommon)
include(CMakePackageConfigHelpers)

set(KELVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/KelvoPenCommon)

install(TARGETS KelvoPlatformHeaders KelvoPenCommon
  EXPORT KelvoPenCommonTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(KELVO_SIBLINGS STREQUAL "stand-ins")
  # The stand-ins travel in the package; `cmake --install <build> --component
  # KelvoSiblings` installs them alone, with their test hooks, as the
  # prebuilt siblings a KELVO_SIBLINGS=external build can be given.
  install(TARGETS KelvoBase KelvoRenderer KelvoGraphics KelvoModel KelvoSystemProperties
    EXPORT KelvoPenCommonTargets
    COMPONENT KelvoSiblings
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The GL headers only with GL: their presence is what tells a build against
  # these siblings, and a plug-in author, that the stand-ins draw with GL.
  set(standin_gl_headers)
  if(KELVO_STANDIN_GL)
    set(standin_gl_headers PATTERN "StandInGL*.h")
  endif()
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/siblings/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/KelvoSiblings
    COMPONENT KelvoSiblings
    FILES_MATCHING PATTERN "*TestHooks.h" ${standin_gl_headers})
endif()

# Stand-ins on GL: Kelvo::StandInGL lends a plug-in that draws into their
# canvases with GLES their GL headers (graphics/StandInGLCanvas.h) and the
# graphics library that binds a canvas. Siblings from outside keep those
# headers in their own prefix.
set(KELVO_PACKAGE_STANDIN_GL "")
if(KELVO_STANDIN_GL)
  if(KELVO_SIBLINGS STREQUAL "stand-ins")
    set(standin_gl_include_dir "\${PACKAGE_PREFIX_DIR}/${CMAKE_INSTALL_INCLUDEDIR}/KelvoSiblings")
  else()
    set(standin_gl_include_dir "${KELVO_SIBLINGS_HOOKS_DIR}")
  endif()
  string(CONCAT KELVO_PACKAGE_STANDIN_GL
    "if(NOT TARGET Kelvo::StandInGL)\n"
    "  add_library(Kelvo::StandInGL INTERFACE IMPORTED)\n"
    "  set_target_properties(Kelvo::StandInGL PROPERTIES\n"
    "    INTERFACE_INCLUDE_DIRECTORIES \"${standin_gl_include_dir}\"\n"
    "    INTERFACE_LINK_LIBRARIES Kelvo::Graphics)\n"
    "endif()\n")
endif()

# KelvoPenTools.jar (installed with KelvoPen.jar by java/) calls into it.
if(KELVO_BUILD_JAVA)
  install(TARGETS KelvoTraceTools LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/pencommon/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/KelvoPenCommon
  FILES_MATCHING PATTERN "*.h")

install(EXPORT KelvoPenCommonTargets NAMESPACE Kelvo:: DESTINATION ${KELVO_CMAKE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KelvoPenCommonConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KelvoPenCommonConfig.cmake
  INSTALL_DESTINATION ${KELVO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KelvoPenCommonConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KelvoPenCommonConfig.cmake
              ${PROJECT_BINARY_DIR}/KelvoPenCommonConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/KelvoPenCheck.cmake
  DESTINATION ${KELVO_CMAKE_DIR})
