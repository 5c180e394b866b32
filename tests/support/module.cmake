# The document-side doubles use the display settings and the format list.
target_link_libraries(test_support PUBLIC display files)
