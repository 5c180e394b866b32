# The simulated driver's tests load the driver libraries by absolute path.
add_dependencies(simdriver_tests zorvik64 zorvik64_no_set_param zorvik64_no_name_abort)
target_compile_definitions(simdriver_tests PRIVATE
  SIMDRIVER_LIBRARY="$<TARGET_FILE:zorvik64>"
  SIMDRIVER_LIBRARY_NO_SET_PARAM="$<TARGET_FILE:zorvik64_no_set_param>"
  SIMDRIVER_LIBRARY_NO_NAME_ABORT="$<TARGET_FILE:zorvik64_no_name_abort>")
target_link_libraries(simdriver_tests PRIVATE ${CMAKE_DL_LIBS})
