// The core generator arithforge: builds one arithmetic core for a chosen
// device family and clock frequency and reports its latency and resources.

#include "cmd_tools/classic_flow.h"

int main(int argc, char** argv) { return arithforgeMain(argc, argv); }
