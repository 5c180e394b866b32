# The camera tree and readout window tests run the camera system on the
# simulated driver, which they load by absolute path, as the program loads it.
if(TARGET zorvik64)
  add_dependencies(ui_camera_widgets_tests zorvik64)
  kelvra_test_file(ui_camera_widgets_tests SIMDRIVER_LIBRARY zorvik64)
endif()
target_link_libraries(ui_camera_widgets_tests PRIVATE ${CMAKE_DL_LIBS})
