#pragma once
// The design-kit flow of the core generator, chosen by "-vorsk" anywhere on
// the command line.

// Reads the flow's options and the operator, builds the run records and the
// kit-flow generator and runs it. Returns the exit status: 0 for a
// generated run, -1 for a refused command line (a word that is none of the
// flow's options with their values and no operator with its parameters,
// contradicting or empty requests, values out of range, test-vector files
// that would not fit in the free space), an operator that is not built
// yet, or a failure of the kit passes, of generation or of the generation
// layer (its text printed). No exception leaves it.
int arithforgeKitFlow(int argc, const char* const* argv);
