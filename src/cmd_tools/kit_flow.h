#pragma once
// The design-kit flow of the core generator, chosen by "-vorsk" anywhere on
// the command line.

// Reads the flow's options and the operator, builds the run records and the
// kit-flow generator and runs it. Returns the exit status: 0 for a
// generated run, -1 for a refused command line, an operator that is not
// built yet, or a failure of the kit passes, of generation or of the
// generation layer (its text printed). No exception leaves it.
int arithforgeKitFlow(int argc, const char* const* argv);
