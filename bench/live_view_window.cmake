# The live-view window paints offscreen; the camera runs on the simulated
# driver, loaded by absolute path.
kelvra_find_qt()
target_link_libraries(bench_live_view_window PRIVATE ui_liveview_widgets Qt6::Widgets ${CMAKE_DL_LIBS})
target_include_directories(bench_live_view_window PRIVATE ${CMAKE_SOURCE_DIR}/tests)
add_dependencies(bench_live_view_window zorvik64)
target_compile_definitions(bench_live_view_window PRIVATE SIMDRIVER_LIBRARY="$<TARGET_FILE:zorvik64>")
