# The program's version as "major.minor.release.build" for GetApplicationVersion.
set(KELVRA_BUILD_NUMBER 0 CACHE STRING "Build number, the fourth part of the program's version")
set_source_files_properties(${CMAKE_SOURCE_DIR}/core/SystemUtils.cpp PROPERTIES
  COMPILE_DEFINITIONS "KELVRA_FILE_VERSION=\"${PROJECT_VERSION}.${KELVRA_BUILD_NUMBER}\"")
# The XML scanner reads well-formed text through libxml2 (core/XmlScan.h).
find_package(LibXml2 REQUIRED)
target_link_libraries(core PRIVATE LibXml2::LibXml2)
