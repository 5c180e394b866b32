# The live-view window tests run the camera system on the simulated driver,
# which they load by absolute path, as the program loads it; the capture
# buttons' documents come from it through the real application server and its
# document windows.
if(TARGET zorvik64)
  add_dependencies(ui_liveview_widgets_tests zorvik64)
  target_compile_definitions(ui_liveview_widgets_tests PRIVATE SIMDRIVER_LIBRARY="$<TARGET_FILE:zorvik64>")
endif()
target_link_libraries(ui_liveview_widgets_tests PRIVATE ${CMAKE_DL_LIBS})
