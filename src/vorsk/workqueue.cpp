/*
 * Holds the two worklist instantiations that the header declares extern.
 */
#include "vorsk/workqueue.h"

namespace vorsk {

template class WorkQueueImpl<Block>;
template class WorkQueueImpl<const Block>;

} // namespace vorsk
