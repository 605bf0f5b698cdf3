package com.pendric.ostrel.systemc;

/** Test double of the overflow modes, plus one constant the natives do not know. */
public enum OverflowMode {
    SC_SAT,
    SC_SAT_ZERO,
    SC_SAT_SYM,
    SC_WRAP,
    SC_WRAP_SM,
    TEST_ONLY_MODE
}
