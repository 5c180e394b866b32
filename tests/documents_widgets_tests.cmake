# Attachments drawn on Qt images: the canvas and bitmap services of the display widgets.
target_link_libraries(documents_widgets_tests PRIVATE display_widgets)
