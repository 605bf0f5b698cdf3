package com.pendric.jtag;

/**
 * Test double of the blockset's Java JtagChainFactory: the two natives of the
 * JTAG chain bridge, the callback setChains, which keeps what it receives, and
 * the field "tracker" that holds the native peer's position.
 *
 * The natives' library is loaded from the path in the system property
 * "ostrel.tapbridge.library".
 */
public class JtagChainFactory {
    static {
        System.load(System.getProperty("ostrel.tapbridge.library"));
    }

    private int tracker;

    /** The array of the last setChains call (null before the first). */
    public JtagChain[] chains;
    /** How often setChains was called. */
    public int setChainsCalls;

    public native int oziGetHardware();
    public native void nativeFinalize();

    public void setChains(JtagChain[] chains) {
        this.chains = chains;
        setChainsCalls++;
    }

    public int getTracker() {
        return tracker;
    }
}
