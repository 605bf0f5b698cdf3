package com.pendric.ostrel.simulation;

/** Test double of the blockset's port directions, plus one constant the natives do not know. */
public enum ExtendedDirection {
    INPORT,
    OUTPORT,
    EXTRAPORT,
    TEST_ONLY_DIRECTION
}
