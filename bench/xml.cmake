# The XML benchmark measures libxml2 beside our reader and writer.
find_package(LibXml2 REQUIRED)
target_link_libraries(bench_xml PRIVATE LibXml2::LibXml2)
