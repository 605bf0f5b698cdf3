/*
 * Routes a failed check to the handler in force, at first a default object held here, and aborts
 * the process should that handler return.
 */
#include "vorsk/vorskassert.h"

#include <cstdio>
#include <cstdlib>

namespace vorsk {

namespace {
UnreachableHandler gDefaultHandler;
UnreachableHandler* gHandler = &gDefaultHandler;
} // namespace

void UnreachableHandler::operator()(const char* expression, const char* file, unsigned int line,
                                    const char* function, const char* message) {
  // Null arguments become empty text: VORSK_ASSERT passes no message and VORSK_UNREACHABLE no
  // expression, and "%s" with a null pointer is undefined.
  std::fprintf(stderr, "VORSK restriction: '%s'. %s in %s at %s:%u.", expression ? expression : "",
               message ? message : "", function ? function : "", file ? file : "", line);
  std::exit(1);
}

void UnreachableHandler::setUnreachableHandler(UnreachableHandler* handler) { gHandler = handler; }

void vorskAssertHandler(const char* expression, const char* file, unsigned int line, const char* function,
                        const char* message) {
  (*gHandler)(expression, file, line, function, message);
  std::abort();
}

} // namespace vorsk
