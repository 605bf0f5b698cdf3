#pragma once
// The help text of the core generator.

// Prints which operators the program builds, with their parameters, and
// which options it takes, on standard output.
void printUsage();
