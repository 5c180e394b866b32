// Kelvra: the program.
#include "app/widgets/Program.h"

int main(int argc, char** argv) { return RunProgram(argc, argv); }
