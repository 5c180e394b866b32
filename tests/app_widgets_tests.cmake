# The About page's tests run the camera system on the simulated driver, which
# they load by absolute path, as the program loads it.
if(TARGET zorvik64)
  add_dependencies(app_widgets_tests zorvik64)
  kelvra_test_file(app_widgets_tests SIMDRIVER_LIBRARY zorvik64)
endif()
target_link_libraries(app_widgets_tests PRIVATE ${CMAKE_DL_LIBS})

# The still windows open over a main window of 1280 x 800 side by side: the
# tests run on an offscreen screen of a desktop's size (the offscreen default,
# 800 x 600, is smaller than that main window). Two more screens, of 1280 x 800
# and 1600 x 1000, lie far off to its right for the tests of small screens.
kelvra_test_file(app_widgets_tests KELVRA_TEST_SCREEN_CONFIG ${CMAKE_CURRENT_SOURCE_DIR}/support/offscreen-screens.json)
