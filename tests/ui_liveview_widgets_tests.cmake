# The live-view window tests run the camera system on the simulated driver,
# which they load by absolute path, as the program loads it; the capture
# buttons' documents come from it through the real application server and its
# document windows.
if(TARGET zorvik64)
  add_dependencies(ui_liveview_widgets_tests zorvik64)
  kelvra_test_file(ui_liveview_widgets_tests SIMDRIVER_LIBRARY zorvik64)
endif()
target_link_libraries(ui_liveview_widgets_tests PRIVATE ${CMAKE_DL_LIBS})

# The camera windows keep inside the screen's work area: their tests run on an
# offscreen screen of a desktop's size (the offscreen default, 800 x 600, is
# smaller than the windows they lay out).
kelvra_test_file(ui_liveview_widgets_tests KELVRA_TEST_SCREEN_CONFIG ${CMAKE_CURRENT_SOURCE_DIR}/support/offscreen-screen.json)
