// Channel blocks and folding support.

#include "mqx_prim_channel.h"

PDemuxData::PDemuxData(SimStruct*, int width, bool complex) : complexity(complex ? 2 : 1), vecWidth(width) {}

PDemuxData::~PDemuxData() = default;
