# The parameters run against the simulated driver, loaded by absolute path as the
# program loads it.
if(TARGET zorvik64)
  add_dependencies(camera_params_tests zorvik64)
  kelvra_test_file(camera_params_tests SIMDRIVER_LIBRARY zorvik64)
endif()
target_link_libraries(camera_params_tests PRIVATE ${CMAKE_DL_LIBS})
# The records travel in the camera-metadata attachment of the documents.
target_link_libraries(camera_params_tests PRIVATE documents)
