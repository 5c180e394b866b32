# The viewer paints and routes input to attachments of the documents' own list.
target_link_libraries(display_widgets_tests PRIVATE documents)
