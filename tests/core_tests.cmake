# The tag reading is checked against its reference over the fuzz targets' XML corpus.
kelvra_test_file(core_tests XML_FUZZ_CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus)
# The differential test reads each document with libxml2 as well.
find_package(LibXml2 REQUIRED)
target_link_libraries(core_tests PRIVATE LibXml2::LibXml2)
