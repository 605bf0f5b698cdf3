// GMP's own allocation functions for the test program.
//
// The XML parser's network access pulls a TLS library into every process
// that parses XML, and that library installs GMP allocation functions of its
// own when it is loaded: each free clears the limbs first and each realloc
// copies into a fresh block. The sweeps make and drop GMP and MPFR numbers by
// the million, and spent about a tenth of their time in that clearing. No
// test keeps secrets in GMP numbers, so the program goes back to GMP's
// functions before its first test. Both sets allocate with malloc and free,
// so a number allocated under one set and freed under the other is fine.

#include <gmp.h>

namespace {

struct GmpDefaultMemory {
  GmpDefaultMemory() { mp_set_memory_functions(nullptr, nullptr, nullptr); }
};

// Constructed after the shared libraries' initialisers (the program's own
// static objects come last), so after the TLS library has installed its
// functions.
const GmpDefaultMemory gmpDefaultMemory;

} // namespace
