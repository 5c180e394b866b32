# The display's widgets (declared after this folder) make the bitmaps the
# gain wizard copies.
target_link_libraries(camera_acquisition_widgets PUBLIC display_widgets)
