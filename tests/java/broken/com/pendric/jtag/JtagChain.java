package com.pendric.jtag;

/**
 * A broken JtagChain: it lacks setDevices, so the bridge cannot cache its
 * class and none of its objects gets a native peer.
 */
public class JtagChain {
    static {
        System.load(System.getProperty("ostrel.tapbridge.brokenLibrary"));
    }

    private int tracker;

    public JtagChain(String name, String port, String server, long handle) {
    }

    public native int oziReadDeviceChain(long chain);
    public native void nativeFinalize();

    public int getTracker() {
        return tracker;
    }
}
