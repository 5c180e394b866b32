# The viewer at a screen scale of 200 %: its screen-scale tests once more with
# Qt's scale factor 2 (the discovered run covers the scale of 100 %).
add_test(NAME ScreenScale.At200Percent COMMAND display_widgets_tests --gtest_filter=ScreenScale.*)
set_tests_properties(ScreenScale.At200Percent PROPERTIES LABELS "display;widgets"
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=2;KELVRA_TEST_BINARY_DIR=${CMAKE_BINARY_DIR};LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp;TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tsan.supp:ignore_noninstrumented_modules=1")

# The viewer paints and routes input to attachments of the documents' own list.
target_link_libraries(display_widgets_tests PRIVATE documents)
