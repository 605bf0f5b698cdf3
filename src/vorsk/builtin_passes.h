#pragma once
// The kit's built-in passes and their registration. Each pass lives in a
// header of its own, included here.

#include <string>
#include <vector>

#include "vorsk/buswiringpass.h"
#include "vorsk/conduitsetuppass.h"
#include "vorsk/deadblockpass.h"
#include "vorsk/compoundportcorrespondence.h"
#include "vorsk/constmultpass.h"
#include "vorsk/decomposecompositepass.h"
#include "vorsk/decomposefloatpass.h"
#include "vorsk/dumppasses.h"
#include "vorsk/elideconstshiftspass.h"
#include "vorsk/elidefromgotopass.h"
#include "vorsk/elideterminalunpackpass.h"
#include "vorsk/exportextmemifcpass.h"
#include "vorsk/flattenpass.h"
#include "vorsk/fusefloatpass.h"
#include "vorsk/modeltreepass.h"
#include "vorsk/pass.h"
#include "vorsk/precisionadjustmentpass.h"
#include "vorsk/preparetierpass.h"
#include "vorsk/readysignals.h"
#include "vorsk/sanitychecking.h"
#include "vorsk/standalonemodelpass.h"
#include "vorsk/typeinferpass.h"
#include "vorsk/unrelaxboolspass.h"
#include "vorsk/unrollaggpass.h"
#include "vorsk/unrollcomplexpass.h"
#include "vorsk/unrollscheduledmodelpass.h"
#include "vorsk/unrollvectorpass.h"

namespace vorsk {

namespace internal {
// Registers the 42 built-in passes under their names, in the kit's order.
void registerBuiltinPasses();
// The names of the built-in passes in registration order.
const std::vector<std::string>& builtinPassNames();
} // namespace internal

} // namespace vorsk
