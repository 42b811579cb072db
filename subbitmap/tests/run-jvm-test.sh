#!/bin/sh
# Starts the JVM test with the handset sandbox preloaded and a fresh root.
# usage: run-jvm-test.sh JAVA CLASSPATH LIBDIR
set -e
java="$1"; classpath="$2"; libdir="$3"
root="$(mktemp -d /tmp/handset-jvm-XXXXXX)"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/sdcard"
HANDSET_ROOT="$root" PLATFORM_LOG_FILE="$root/log.txt" PLATFORM_LOG_STDERR=0 \
LD_PRELOAD="$libdir/libhandset_sandbox.so" \
  "$java" -Xshare:off -cp "$classpath" -Djava.library.path="$libdir" SubtitleHelperJvmTest "$root" "$root/log.txt"
