# The camera tests load the simulated driver (and, for the camera system's
# failures, a variant without some exports) by absolute path, as the program
# loads it.
if(TARGET zorvik64)
  add_dependencies(camera_acquisition_tests zorvik64 zorvik64_no_name_abort)
  target_compile_definitions(camera_acquisition_tests PRIVATE
    SIMDRIVER_LIBRARY="$<TARGET_FILE:zorvik64>"
    SIMDRIVER_LIBRARY_NO_NAME_ABORT="$<TARGET_FILE:zorvik64_no_name_abort>")
endif()
target_link_libraries(camera_acquisition_tests PRIVATE ${CMAKE_DL_LIBS})
# Captures become documents of the real application server.
target_link_libraries(camera_acquisition_tests PRIVATE documents)
