package com.pendric.jtag;

/**
 * Test double of the blockset's Java JtagChain: the two natives of the JTAG
 * chain bridge, the constructor the bridge calls for each hardware connection
 * (its arguments kept in fields), the callback setDevices, which keeps what it
 * receives, and the field "tracker" that holds the native peer's position.
 *
 * Switches for the tests: collectInConstructor makes the constructor call
 * System.gc(); finalizeOnThreadInSetDevices makes setDevices start a second
 * thread that calls nativeFinalize on this chain and on a new one (whose
 * tracker it keeps in lastThreadTracker), and join it.
 */
public class JtagChain {
    static {
        System.load(System.getProperty("ostrel.tapbridge.library"));
    }

    public static volatile boolean collectInConstructor;
    public static volatile boolean finalizeOnThreadInSetDevices;
    public static volatile int lastThreadTracker;

    private int tracker;

    public final String name;
    public final String port;
    public final String server;
    public final long handle;

    /** The array of the last setDevices call (null before the first). */
    public JtagDevice[] devices;
    /** How often setDevices was called. */
    public int setDevicesCalls;

    public JtagChain(String name, String port, String server, long handle) {
        this.name = name;
        this.port = port;
        this.server = server;
        this.handle = handle;
        if (collectInConstructor) {
            System.gc();
        }
    }

    public native int oziReadDeviceChain(long chain);
    public native void nativeFinalize();

    public void setDevices(JtagDevice[] devices) throws InterruptedException {
        if (finalizeOnThreadInSetDevices) {
            final JtagChain self = this;
            Thread thread = new Thread(() -> {
                JtagChain other = new JtagChain("other", null, null, 0);
                other.nativeFinalize();
                self.nativeFinalize();
                lastThreadTracker = other.getTracker();
            });
            thread.start();
            thread.join();
        }
        this.devices = devices;
        setDevicesCalls++;
    }

    public int getTracker() {
        return tracker;
    }
}
