// The program's own entry point under another name, so that a test can run
// the whole program, start-up to hand-over, inside its own process.
#define main program_main
#include "shell/main.cpp"
