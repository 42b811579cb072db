#!/bin/sh
# The application's JNI libraries as an application package carries them:
# one folder holding only libhalyard.so and libpiclet.so, loaded from there
# by System.loadLibrary in a real JVM (the platform stand-ins stay in the
# build's library folder, as a handset's own libraries stay in its system
# folder). Checks that the copies need nothing else (check-artifacts.py),
# then runs the updater's and the subtitle bridge's JVM tests that way.
# usage: run-packaged-jvm-test.sh JAVA BUILD_DIR SOURCE_DIR PYTHON READELF STRIP
set -e
java="$1"; build="$2"; source="$3"; python="$4"; readelf="$5"; strip="$6"
work="$(mktemp -d /tmp/packaged-jvm-XXXXXX)"
trap 'rm -rf "$work"' EXIT
apk="$work/apk/lib"
mkdir -p "$apk" "$work/root/sdcard"
cp "$build/lib/libhalyard.so" "$build/lib/libpiclet.so" "$apk/"
for f in "$apk"/*; do
  case "$(basename "$f")" in
    lib*.so) ;;
    *) echo "package would carry $(basename "$f"), which the installer does not extract"; exit 1 ;;
  esac
done
"$python" "$source/tests/handset/check-artifacts.py" --readelf "$readelf" --strip "$strip" \
  --exports "$source/tests/handset/exports" "$apk"/*
jars="$build/java"

"$java" -Djava.library.path="$apk" -cp "$jars/halyard_jvm_test.jar:$jars/halyard_java.jar" \
  UpdaterJvmTest "$source/tools/updateserver/updateserver.py" "$work/updater"

HANDSET_ROOT="$work/root" PLATFORM_LOG_FILE="$work/root/log.txt" PLATFORM_LOG_STDERR=0 \
LD_PRELOAD="$build/lib/libhandset_sandbox.so" \
  "$java" -Xshare:off -Djava.library.path="$apk" \
  -cp "$jars/subbitmap_jvm_test.jar:$jars/subtitle_helper.jar:$jars/android_stubs.jar" \
  SubtitleHelperJvmTest "$work/root" "$work/root/log.txt"
