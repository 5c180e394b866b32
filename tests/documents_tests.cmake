# The capture test of the documents loads the simulated driver by absolute
# path, as the program loads it.
if(TARGET zorvik64)
  add_dependencies(documents_tests zorvik64)
  target_compile_definitions(documents_tests PRIVATE SIMDRIVER_LIBRARY="$<TARGET_FILE:zorvik64>")
endif()
target_link_libraries(documents_tests PRIVATE ${CMAKE_DL_LIBS})
