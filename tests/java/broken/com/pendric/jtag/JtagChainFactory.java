package com.pendric.jtag;

/**
 * A JtagChainFactory beside a broken JtagChain (see there), loaded in a class
 * loader of its own with a copy of the bridge's library from the path in the
 * system property "ostrel.tapbridge.brokenLibrary".
 */
public class JtagChainFactory {
    static {
        System.load(System.getProperty("ostrel.tapbridge.brokenLibrary"));
    }

    private int tracker;
    public JtagChain[] chains;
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
