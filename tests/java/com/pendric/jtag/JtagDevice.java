package com.pendric.jtag;

/** Test double of the blockset's Java JtagDevice: its constructor's arguments. */
public class JtagDevice {
    public final int position;
    public final String name;
    public final long identifier;

    public JtagDevice(int position, String name, long identifier) {
        this.position = position;
        this.name = name;
        this.identifier = identifier;
    }
}
