/*
 * Passes the arguments and standard streams to exprvhdl::run, whose result becomes the exit
 * status.
 */
#include <cstdio>

#include "exprvhdl/exprvhdl.h"

int main(int argc, char** argv) { return exprvhdl::run(argc, argv, stdout, stderr); }
