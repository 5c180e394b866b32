# The driver interface is also compiled as C, as the driver library sees it.
target_sources(camera_driver_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/camera/driver/ZorvikAPICheck.c)
