# The file commands save and open documents of the real application server.
target_link_libraries(files_tests PRIVATE documents)
