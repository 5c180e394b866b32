# Kernel objects and threads use the system's thread library.
find_package(Threads REQUIRED)
target_link_libraries(${name} PUBLIC Threads::Threads)
