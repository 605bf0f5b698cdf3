// A shared library that lies beside the module that needs it, on no search
// path.

extern "C" int blockdex_neighbour_value() { return 1234; }
