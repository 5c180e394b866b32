# The window rules' tests run the camera system on the simulated driver, which
# they load by absolute path, as the program loads it.
if(TARGET zorvik64)
  add_dependencies(ui_liveview_tests zorvik64)
  kelvra_test_file(ui_liveview_tests SIMDRIVER_LIBRARY zorvik64)
endif()
target_link_libraries(ui_liveview_tests PRIVATE ${CMAKE_DL_LIBS})
