# The rendering benchmark also measures the blit, which needs the widgets layer.
kelvra_find_qt()
target_link_libraries(bench_rendering PRIVATE display_widgets Qt6::Gui)
