# The live-view window paints offscreen; the camera runs on the simulated
# driver, loaded by absolute path.
kelvra_find_qt()
target_link_libraries(bench_live_view_window PRIVATE ui_liveview_widgets Qt6::Widgets ${CMAKE_DL_LIBS})
target_include_directories(bench_live_view_window PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_live_view_window PRIVATE bench_build_files)
kelvra_test_file(bench_live_view_window SIMDRIVER_LIBRARY zorvik64)
