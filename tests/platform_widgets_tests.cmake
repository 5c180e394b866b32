# The notices keep inside the screen's work area: their tests run on an
# offscreen screen of a desktop's size (the offscreen default is 800 x 600).
kelvra_test_file(platform_widgets_tests KELVRA_TEST_SCREEN_CONFIG ${CMAKE_CURRENT_SOURCE_DIR}/support/offscreen-screen.json)
