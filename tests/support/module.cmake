# The camera doubles implement the camera contracts.
target_link_libraries(test_support PUBLIC camera_driver)
