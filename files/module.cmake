# The codecs the image files use: libjpeg (6b interface) and libpng, with zlib.
find_package(JPEG REQUIRED)
target_link_libraries(files PUBLIC JPEG::JPEG)
