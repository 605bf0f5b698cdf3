// The release text.

#include "mqx_common/release.h"

const char* GetQOVNVersionString() { return "Ostrel 16.0 b211"; }
