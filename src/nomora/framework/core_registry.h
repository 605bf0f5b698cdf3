#pragma once
// The function-core registry: binds every function-core block type to the
// unit factory that builds its unit, on each generation context.

// Hands the library's setup function to vorsk::CModelGenContext, so that
// every generation context set up from then on binds the function-core
// block types of the core table (core_table.def) to the library's unit
// factories. Keeps no state of its own: a second call hands the same
// function over again.
void requireMathematicalFunctions();
