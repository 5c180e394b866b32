# The camera doubles implement the camera contracts; the document-side doubles
# use the display settings and the format list.
target_link_libraries(test_support PUBLIC camera_driver display files)
