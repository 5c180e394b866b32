# The viewer benchmark paints a widget offscreen.
kelvra_find_qt()
target_link_libraries(bench_viewer PRIVATE display_widgets Qt6::Widgets)
