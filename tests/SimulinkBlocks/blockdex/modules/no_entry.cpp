// A module without initialise_library.

extern "C" int blockdex_no_entry_answer() { return 42; }
