# The window rules' tests run the camera system on the simulated driver, which
# they load by absolute path, as the program loads it.
if(TARGET zorvik64)
  add_dependencies(ui_liveview_tests zorvik64)
  target_compile_definitions(ui_liveview_tests PRIVATE SIMDRIVER_LIBRARY="$<TARGET_FILE:zorvik64>")
endif()
target_link_libraries(ui_liveview_tests PRIVATE ${CMAKE_DL_LIBS})
