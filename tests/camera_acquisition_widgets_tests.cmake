# The gain wizard's tests run the camera system on the simulated driver, which
# they load by absolute path, as the program loads it.
if(TARGET zorvik64)
  add_dependencies(camera_acquisition_widgets_tests zorvik64)
  kelvra_test_file(camera_acquisition_widgets_tests SIMDRIVER_LIBRARY zorvik64)
endif()
target_link_libraries(camera_acquisition_widgets_tests PRIVATE ${CMAKE_DL_LIBS})
# The wizard's captures become documents of the real application server.
target_link_libraries(camera_acquisition_widgets_tests PRIVATE documents)
