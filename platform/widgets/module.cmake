# The HTTP transfers (HttpGet) use Qt Network.
target_link_libraries(${name}_widgets PUBLIC Qt6::Network)

# The program's own pictures (ProgramIcons.h), compiled into the library's
# resources under :/icons.
file(GLOB kelvra_icons CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/widgets/icons/*.svg)
qt_add_resources(${name}_widgets "program_icons" PREFIX "/icons" BASE ${CMAKE_SOURCE_DIR}/platform/widgets/icons
                 FILES ${kelvra_icons})

# Stacking hints Qt does not give (WindowStacking) are written with XCB.
find_library(KELVRA_XCB_LIBRARY xcb REQUIRED)
target_link_libraries(${name}_widgets PRIVATE ${KELVRA_XCB_LIBRARY})
