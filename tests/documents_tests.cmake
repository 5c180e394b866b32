# The capture test of the documents loads the simulated driver by absolute
# path, as the program loads it.
if(TARGET zorvik64)
  add_dependencies(documents_tests zorvik64)
  kelvra_test_file(documents_tests SIMDRIVER_LIBRARY zorvik64)
endif()
target_link_libraries(documents_tests PRIVATE ${CMAKE_DL_LIBS})
