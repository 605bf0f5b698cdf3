# OpenJDK 17 (Debian's openjdk-17-jdk-headless): javac and UseJava's add_jar
# for the Java test doubles, jni.h for the native methods of the standard
# blockset, and libjvm.so for the test programs that start a JVM in-process.
#
# Results: the UseJava functions (add_jar), OSTREL_JNI_INCLUDE_DIRS (jni.h and
# its platform header; libraries that implement natives use only these, never
# libjvm: the JVM hands its functions over in JNIEnv) and the imported target
# JNI::JVM (libjvm.so, for the JNI test programs only), with
# OSTREL_JVM_LIBRARY_DIR, the folder that holds libjvm.so.
#
# Configuring without the JDK stops with a message naming the package.

set(OSTREL_JDK_MESSAGE "OpenJDK 17 not found: install the package openjdk-17-jdk-headless (scripts/setup.sh)")
find_package(Java 17 COMPONENTS Development)
if(NOT Java_FOUND OR NOT Java_JAVAC_EXECUTABLE)
  message(FATAL_ERROR "${OSTREL_JDK_MESSAGE}")
endif()
include(UseJava)

# The JDK that javac belongs to (Debian's javac is a link into it).
if(NOT JAVA_HOME)
  file(REAL_PATH "${Java_JAVAC_EXECUTABLE}" OSTREL_JAVAC)
  cmake_path(GET OSTREL_JAVAC PARENT_PATH OSTREL_JDK_BIN)
  cmake_path(GET OSTREL_JDK_BIN PARENT_PATH JAVA_HOME)
endif()
find_package(JNI COMPONENTS JVM)
if(NOT JNI_FOUND OR NOT TARGET JNI::JVM)
  message(FATAL_ERROR "${OSTREL_JDK_MESSAGE}")
endif()
set(OSTREL_JNI_INCLUDE_DIRS ${JNI_INCLUDE_DIRS})
cmake_path(GET JAVA_JVM_LIBRARY PARENT_PATH OSTREL_JVM_LIBRARY_DIR)
