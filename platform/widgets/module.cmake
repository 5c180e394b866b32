# The HTTP transfers (HttpGet) use Qt Network.
target_link_libraries(${name}_widgets PUBLIC Qt6::Network)
