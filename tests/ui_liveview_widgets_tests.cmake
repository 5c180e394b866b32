# The capture buttons' documents come from the simulated driver through the real
# application server and its document windows; the driver is loaded by absolute
# path, as the program loads it.
if(TARGET zorvik64)
  add_dependencies(ui_liveview_widgets_tests zorvik64)
  target_compile_definitions(ui_liveview_widgets_tests PRIVATE SIMDRIVER_LIBRARY="$<TARGET_FILE:zorvik64>")
endif()
target_link_libraries(ui_liveview_widgets_tests PRIVATE ${CMAKE_DL_LIBS})
