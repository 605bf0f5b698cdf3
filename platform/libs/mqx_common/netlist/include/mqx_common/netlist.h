#pragma once
// The netlist of generated-core models: models (CModel), nets (CNet),
// units (CFuncUnit) with their ports, the bit-select unit and the interface
// units that carry a model's inputs and outputs.
//
// Ownership. A model owns its units and the formats its builders allocate,
// and holds one share of each of its nets. Nets are shared with the kit's
// signals (vorsk::Signal) that carry them: a net is deleted when the last
// share goes, whoever holds it. When a model dies it detaches its units from
// its nets, marks the nets as having no model and drops its shares, so a net
// that signals still carry outlives the model as an empty carrier.

#include "mqx_common/func_unit.h"
#include "mqx_common/interface_units.h"
#include "mqx_common/model.h"
#include "mqx_common/net.h"
