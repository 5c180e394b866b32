# The camera system looks for its driver library beside the program, then in
# the install prefix's lib/kelvra.
set_source_files_properties(${CMAKE_SOURCE_DIR}/camera/acquisition/ZorvikSystem.cpp PROPERTIES
  COMPILE_DEFINITIONS "KELVRA_INSTALL_LIBDIR=\"${CMAKE_INSTALL_PREFIX}/lib/kelvra\"")
