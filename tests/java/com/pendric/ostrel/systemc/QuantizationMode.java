package com.pendric.ostrel.systemc;

/** Test double of the quantisation modes, plus one constant the natives do not know. */
public enum QuantizationMode {
    SC_RND,
    SC_RND_ZERO,
    SC_RND_MIN_INF,
    SC_RND_INF,
    SC_RND_CONV,
    SC_TRN,
    SC_TRN_ZERO,
    TEST_ONLY_MODE
}
