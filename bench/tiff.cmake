# The TIFF benchmark measures libtiff beside our reader and writer.
find_package(TIFF REQUIRED)
target_link_libraries(bench_tiff PRIVATE TIFF::TIFF)
