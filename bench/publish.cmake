# Burning attachments draws on Qt images: the widgets layers and a GUI application.
kelvra_find_qt()
target_link_libraries(bench_publish PRIVATE documents_widgets Qt6::Gui)
target_include_directories(bench_publish PRIVATE ${CMAKE_SOURCE_DIR}/tests)
