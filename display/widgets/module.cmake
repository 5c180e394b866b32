# The viewer uses the program's cursors and the main-thread pump of the platform's widgets.
target_link_libraries(${name}_widgets PUBLIC platform_widgets)
