#!/bin/sh
# Fetches the two MPU-9250 recordings of the npm package ahrs 1.3.3
# (test/test-data-pitch-move.js, test/test-data-random-move.js; licence
# Apache-2.0) into CACHE_DIR at first use, for motion_recordings_test. Runs
# outside the test's network namespace. Never fails: without the registry it
# says so and the test skips.
# usage: fetch-ahrs-recordings.sh CACHE_DIR
set -u
cache="$1"
[ -f "$cache/test-data-pitch-move.js" ] && [ -f "$cache/test-data-random-move.js" ] && exit 0
tmp="$cache.tmp$$"
rm -rf "$tmp"
mkdir -p "$tmp" || exit 0
if (cd "$tmp" && timeout 60 npm pack --fetch-retries=0 --fetch-timeout=20000 ahrs@1.3.3 >npm.log 2>&1 &&
    tar xzf ahrs-1.3.3.tgz package/test/test-data-pitch-move.js package/test/test-data-random-move.js \
      package/LICENSE &&
    mv package/test/test-data-pitch-move.js package/test/test-data-random-move.js package/LICENSE . &&
    rm -rf package ahrs-1.3.3.tgz npm.log &&
    printf '%s\n' "npm package ahrs 1.3.3 (npm pack ahrs@1.3.3): test/test-data-pitch-move.js," \
      "test/test-data-random-move.js; licence Apache-2.0 (LICENSE). Not to be committed." > SOURCE); then
  rm -rf "$cache"
  mv "$tmp" "$cache" && echo "fetched the ahrs 1.3.3 recordings into $cache"
else
  echo "could not fetch ahrs@1.3.3 from the npm registry; motion_recordings_test will skip the recordings"
  rm -rf "$tmp"
fi
exit 0
