#pragma once
// The kit's built-in passes and their registration. Each pass lives in a
// header of its own, included here.

#include <string>
#include <vector>

#include "vorsk/passes/interfaces/buswiringpass.h"
#include "vorsk/passes/interfaces/conduitsetuppass.h"
#include "vorsk/passes/flatten/deadblockpass.h"
#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/passes/decompose/constmultpass.h"
#include "vorsk/passes/decompose/decomposecompositepass.h"
#include "vorsk/passes/decompose/decomposefloatpass.h"
#include "vorsk/passes/output/dumppasses.h"
#include "vorsk/passes/flatten/elideconstshiftspass.h"
#include "vorsk/passes/flatten/elidefromgotopass.h"
#include "vorsk/passes/flatten/elideterminalunpackpass.h"
#include "vorsk/passes/interfaces/exportextmemifcpass.h"
#include "vorsk/passes/flatten/flattenpass.h"
#include "vorsk/passes/decompose/fusefloatpass.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/pass.h"
#include "vorsk/passes/decompose/precisionadjustmentpass.h"
#include "vorsk/passes/decompose/preparetierpass.h"
#include "vorsk/passes/interfaces/readysignals.h"
#include "vorsk/passes/decompose/sanitychecking.h"
#include "vorsk/passes/interfaces/standalonemodelpass.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/passes/decompose/unrelaxboolspass.h"
#include "vorsk/passes/unrolling/unrollaggpass.h"
#include "vorsk/passes/unrolling/unrollcomplexpass.h"
#include "vorsk/passes/unrolling/unrollscheduledmodelpass.h"
#include "vorsk/passes/unrolling/unrollvectorpass.h"

namespace vorsk {

namespace internal {
// Registers the 42 built-in passes under their names, in the kit's order.
void registerBuiltinPasses();
// The names of the built-in passes in registration order.
const std::vector<std::string>& builtinPassNames();
} // namespace internal

} // namespace vorsk
