# The tag reading is checked against its reference over the fuzz targets' XML corpus.
kelvra_test_file(core_tests XML_FUZZ_CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus)
