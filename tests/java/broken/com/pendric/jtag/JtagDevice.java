package com.pendric.jtag;

public class JtagDevice {
    public JtagDevice(int position, String name, long identifier) {
    }
}
