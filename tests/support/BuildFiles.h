#pragma once
// Files of the build that a test loads or starts by absolute path: the simulated
// driver libraries, the clipboard peer, the offscreen screen's layout. The build
// gives each as a path relative to the test program's folder
// (kelvra_test_file in tests/CMakeLists.txt), made absolute here when the test
// runs: a compiled test then holds no folder of the clone it was built in, and
// the compiler cache reuses it in another clone. Every test program that is
// given such a path sees this header (the build includes it first).

// The absolute, normalised path of `Relative` (relative to the folder of the
// running program); the text lives as long as the program.
const char* BuildFilePath(const char* Relative);
