# The codecs the image files use: libjpeg (6b interface) and libpng, with zlib.
find_package(JPEG REQUIRED)
target_link_libraries(files PUBLIC JPEG::JPEG)
find_package(PNG REQUIRED)
target_link_libraries(files PUBLIC PNG::PNG)
# The movie writer links FFmpeg's libraries from the system.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale)
target_link_libraries(files PUBLIC PkgConfig::FFMPEG)
