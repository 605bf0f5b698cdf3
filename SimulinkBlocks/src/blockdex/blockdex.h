#pragma once
// The standard blockset's block framework: the value family, ports and port
// setup, parameter maps, models and their bases, the model-library registry
// and the block records. (The MATLAB helpers are in blockdex/matlab_helpers.h,
// the Java side in blockdex/jni_peer.h, which needs the JDK's jni.h.)

#include "blockdex/systemc.h"

#include "blockdex/block_info.h"
#include "blockdex/model.h"
#include "blockdex/osrl_type.h"
#include "blockdex/param_map.h"
#include "blockdex/port_setup.h"
#include "blockdex/registry.h"
