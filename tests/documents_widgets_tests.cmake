# Attachments drawn on Qt images: the canvas and bitmap services of the display widgets.
target_link_libraries(documents_widgets_tests PRIVATE display_widgets)
# The desktop clipboard of the platform widgets under the clipboard service.
target_link_libraries(documents_widgets_tests PRIVATE platform_widgets)
# The two-process clipboard test runs a second process on an X server: the
# program's side or another program's, as the peer is told.
add_executable(clipboard_peer ${CMAKE_CURRENT_SOURCE_DIR}/documents/widgets/peer/ClipboardPeer.cpp)
target_link_libraries(clipboard_peer PRIVATE documents platform_widgets Qt6::Gui)
add_dependencies(documents_widgets_tests clipboard_peer)
kelvra_test_file(documents_widgets_tests CLIPBOARD_PEER clipboard_peer)
# The document windows of the real server show captures of the simulated driver.
if(TARGET zorvik64)
  add_dependencies(documents_widgets_tests zorvik64)
  kelvra_test_file(documents_widgets_tests SIMDRIVER_LIBRARY zorvik64)
endif()
target_link_libraries(documents_widgets_tests PRIVATE ${CMAKE_DL_LIBS})
