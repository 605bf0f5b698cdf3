package com.pendric.ostrel.simulation;

import com.pendric.ostrel.systemc.OverflowMode;
import com.pendric.ostrel.systemc.QuantizationMode;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * Test double of the blockset's Java Block class: the fourteen native methods
 * of the block framework, the nine callbacks that the framework calls, and the
 * field "tracker" that holds the native peer's position.
 *
 * The natives' library is loaded from the path in the system property
 * "ostrel.blockdex.library". Each callback logs its name and arguments and
 * then runs the commands that the test set for it (setScript), one per
 * string, fields separated by "|":
 *   return|true, return|false    the answer of a callback that answers a flag
 *   throw|text                   throws IllegalStateException(text)
 *   port|dir|index|bwl|bwr|signed|name|sampleTime|overflow|quantization|double|option
 *   static|dir|index|complex|staticOption|fromOutside|name|sampleTime|double|option
 *   extra|dir|index|bwl|bwr|signed|double
 *   params|name|name|...         setupCSideParameters
 *   model|library|model|directory
 *   dynamic|name|value           storeDynamicParam
 *   error|blockName|text         setCSideError
 * An enumeration field is a constant's name or "null".
 */
public class Block {
    static {
        System.load(System.getProperty("ostrel.blockdex.library"));
    }

    private int tracker;
    private final Map<String, String[]> script = new HashMap<>();
    private final List<String> log = new ArrayList<>();

    public native int setupCSide(String name, int parameters, int inputs, int outputs, int extras, boolean flag);
    public native void setupCSideParameters(String[] names);
    public native void setupCSideModel(String library, String model, String directory);
    public native void addCSidePort(ExtendedDirection direction, int index, int bwl, int bwr, boolean signed,
                                    String name, double sampleTime, OverflowMode overflow,
                                    QuantizationMode quantization, boolean isDouble, boolean option);
    public native void addCSideStaticPort(ExtendedDirection direction, int index, boolean complex,
                                          boolean staticOption, boolean typeFromOutside, String name,
                                          double sampleTime, boolean isDouble, boolean option);
    public native void addCSideStaticPortExtraInfo(ExtendedDirection direction, int index, int bwl, int bwr,
                                                   boolean signed, boolean isDouble);
    public native void storeDynamicParam(String name, String value);
    public native void setCSideError(String blockName, String text);
    public native void rename(String name);
    public native void removeCSide(String name);
    public native void nativeDispose();
    public native int executeMScriptForBlock(String function);
    public native void showErrorDialog(String title, String message);
    public native void setupConnectivity(String text);

    /** The commands a callback runs (replacing earlier ones). */
    public void setScript(String callback, String[] commands) {
        script.put(callback, commands);
    }

    /** The log of callbacks since the last call, one line each. */
    public String[] takeLog() {
        String[] lines = log.toArray(new String[0]);
        log.clear();
        return lines;
    }

    public int getTracker() {
        return tracker;
    }

    private void loadCompletePortInformation() {
        run("loadCompletePortInformation");
    }

    private void loadSFunctionParameters() {
        run("loadSFunctionParameters");
    }

    private void loadSimulationModelInformation() {
        run("loadSimulationModelInformation");
    }

    private void loadStaticPortInformation() {
        run("loadStaticPortInformation");
    }

    private void outputSimData(double a, double b) {
        run("outputSimData", a + " " + b);
    }

    private boolean prepareIOBlockForSimulation() {
        return run("prepareIOBlockForSimulation");
    }

    private boolean prepareLogFiles() {
        return run("prepareLogFiles");
    }

    private boolean registerSampleTime(double sampleTime) {
        return run("registerSampleTime", Double.toString(sampleTime));
    }

    private boolean requestDynamicParam(String name) {
        return run("requestDynamicParam", name);
    }

    private boolean run(String callback) {
        return run(callback, null);
    }

    private boolean run(String callback, String arguments) {
        log.add(arguments == null ? callback : callback + " " + arguments);
        boolean answer = false;
        for (String command : script.getOrDefault(callback, new String[0])) {
            String[] f = command.split("\\|", -1);
            switch (f[0]) {
                case "return":
                    answer = Boolean.parseBoolean(f[1]);
                    break;
                case "throw":
                    throw new IllegalStateException(f[1]);
                case "port":
                    addCSidePort(direction(f[1]), Integer.parseInt(f[2]), Integer.parseInt(f[3]),
                            Integer.parseInt(f[4]), Boolean.parseBoolean(f[5]), f[6], Double.parseDouble(f[7]),
                            overflow(f[8]), quantization(f[9]), Boolean.parseBoolean(f[10]),
                            Boolean.parseBoolean(f[11]));
                    break;
                case "static":
                    addCSideStaticPort(direction(f[1]), Integer.parseInt(f[2]), Boolean.parseBoolean(f[3]),
                            Boolean.parseBoolean(f[4]), Boolean.parseBoolean(f[5]), f[6], Double.parseDouble(f[7]),
                            Boolean.parseBoolean(f[8]), Boolean.parseBoolean(f[9]));
                    break;
                case "extra":
                    addCSideStaticPortExtraInfo(direction(f[1]), Integer.parseInt(f[2]), Integer.parseInt(f[3]),
                            Integer.parseInt(f[4]), Boolean.parseBoolean(f[5]), Boolean.parseBoolean(f[6]));
                    break;
                case "params": {
                    String[] names = new String[f.length - 1];
                    System.arraycopy(f, 1, names, 0, names.length);
                    setupCSideParameters(names);
                    break;
                }
                case "model":
                    setupCSideModel(f[1], f[2], f[3]);
                    break;
                case "dynamic":
                    storeDynamicParam(f[1], f[2]);
                    break;
                case "error":
                    setCSideError(f[1], f[2]);
                    break;
                default:
                    throw new IllegalArgumentException("unknown script command: " + command);
            }
        }
        return answer;
    }

    private static ExtendedDirection direction(String name) {
        return name.equals("null") ? null : ExtendedDirection.valueOf(name);
    }

    private static OverflowMode overflow(String name) {
        return name.equals("null") ? null : OverflowMode.valueOf(name);
    }

    private static QuantizationMode quantization(String name) {
        return name.equals("null") ? null : QuantizationMode.valueOf(name);
    }
}
