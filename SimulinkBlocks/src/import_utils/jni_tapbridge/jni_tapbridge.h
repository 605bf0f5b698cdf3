#pragma once
// The four native methods of the blockset's Java JTAG classes, exported under
// their JNI names: JtagChainFactory.oziGetHardware and nativeFinalize,
// JtagChain.oziReadDeviceChain and nativeFinalize.

#include <jni.h>

extern "C" {

// -1 when the factory has no peer, else 0; hands the factory the chains of
// the hardware connections through setChains.
JNIEXPORT jint JNICALL Java_com_pendric_jtag_JtagChainFactory_oziGetHardware__(JNIEnv* env, jobject self);
JNIEXPORT void JNICALL Java_com_pendric_jtag_JtagChainFactory_nativeFinalize__(JNIEnv* env, jobject self);
// -1 when the chain has no peer, else 0; hands the chain its devices through
// setDevices.
JNIEXPORT jint JNICALL Java_com_pendric_jtag_JtagChain_oziReadDeviceChain__J(JNIEnv* env, jobject self, jlong chain);
JNIEXPORT void JNICALL Java_com_pendric_jtag_JtagChain_nativeFinalize__(JNIEnv* env, jobject self);
}
