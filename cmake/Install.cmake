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
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/siblings/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/KelvoSiblings
    COMPONENT KelvoSiblings
    FILES_MATCHING PATTERN "*TestHooks.h" PATTERN "StandInGL*.h")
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
  DESTINATION ${KELVO_CMAKE_DIR})
