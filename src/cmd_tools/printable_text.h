#pragma once
// Texts from the command line or from input files as a message shows them
// (util::printableText).

#include "util/printable_text.h"

using util::printableText;
