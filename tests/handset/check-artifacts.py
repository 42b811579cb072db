#!/usr/bin/env python3
"""Checks that each handset artifact loads on a handset as it is.

For every artifact given: each NEEDED entry is a library the handset has,
there is no text relocation (the handset's loader refuses them), the defined
names of the dynamic symbol table are exactly those of exports/<name>.txt
(no C++ runtime, cJSON, minizip or libsodium name among them), and the
stripped file stays within the size budget. Prints one line per artifact
with its stripped size; exits 1 naming every fault.

usage: check-artifacts.py --readelf READELF --strip STRIP --exports DIR ARTIFACT...
"""

import os
import re
import subprocess
import sys
import tempfile

# What a handset provides: the platform libraries the deliverables link
# (named as their stand-ins in platform/ are), the C library, the math
# library, libdl, libpthread where the C library is split, and zlib.
HANDSET_LIBRARIES = {
    "liblog.so",          # log
    "libmedia.so",        # media
    "libstagefright.so",  # media
    "libbinder.so",       # binder
    "libutils.so",        # utilities
    "libui.so",           # graphics
    "libgui.so",          # graphics
    "libandroid.so",      # window
    "libjnigraphics.so",  # NDK bitmap
    "libhwm.so",          # the vendor's NVRAM library
    "libc.so.6", "libm.so.6", "libdl.so.2", "libpthread.so.0", "libz.so.1",
}

SIZE_LIMIT = 600 * 1024

# Exported names that show a library linked in without hiding its symbols.
FOREIGN = [
    ("the C++ runtime", re.compile(r"^(_ZS|_ZN(K)?S|_ZN(9|10)__cxxabiv|_ZN9__gnu_cxx|_ZT[ISV](N)?S|_ZT[ISV]N10__cxxabiv|"
                                   r"_Zn[wa]|_Zd[la]|__cxa_|__gxx_|__dynamic_cast|_ZSt)")),
    ("libgcc", re.compile(r"^(_Unwind_|__aeabi_|__gnu_Unwind|__gnu_ldivmod|__gcc_|__(u)?div|__(u)?mod|"
                          r"__clz|__ctz|__popcount|__ffs)")),
    ("cJSON", re.compile(r"^cJSON")),
    ("minizip", re.compile(r"^(unz|zip[A-Z]|fill_(fopen|win32)|call_z|Minizip)")),
    ("libsodium", re.compile(r"^(sodium_|crypto_|randombytes|_sodium)")),
]


def run(*argv):
    return subprocess.run(argv, check=True, capture_output=True, text=True).stdout


def needed_and_textrel(readelf, path):
    needed, textrel = [], False
    for line in run(readelf, "-dW", path).splitlines():
        m = re.search(r"\(NEEDED\)\s+Shared library: \[(.*)\]", line)
        if m:
            needed.append(m.group(1))
        if "(TEXTREL)" in line or re.search(r"\(FLAGS\).*TEXTREL", line):
            textrel = True
    return needed, textrel


def exported(readelf, path):
    names = set()
    for line in run(readelf, "-W", "--dyn-syms", path).splitlines():
        f = line.split()
        # Num: Value Size Type Bind Vis Ndx Name
        if len(f) < 8 or not f[0].endswith(":") or not f[0][:-1].isdigit() or f[6] == "UND" or f[3] == "SECTION":
            continue
        names.add(f[7].split("@")[0])
    return names


def expected(path):
    required, optional = set(), set()
    with open(path) as f:
        for line in f:
            line = line.split("#")[0].strip()
            if line.startswith("?"):
                optional.add(line[1:].strip())
            elif line:
                required.add(line)
    return required, optional


def stripped_size(strip, path):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "stripped")
        run(strip, "-o", out, path)
        return os.path.getsize(out)


def family(name):
    for what, pattern in FOREIGN:
        if pattern.match(name):
            return what
    return None


def main(argv):
    opts, artifacts = {}, []
    i = 0
    while i < len(argv):
        a = argv[i]
        if a in ("-h", "--help"):
            print(__doc__.strip())
            return 0
        if a in ("--readelf", "--strip", "--exports"):
            if i + 1 >= len(argv):
                print(f"{a} wants a value", file=sys.stderr)
                return 2
            opts[a] = argv[i + 1]
            i += 2
            continue
        if a.startswith("-"):
            print(f"unknown option {a}", file=sys.stderr)
            return 2
        artifacts.append(a)
        i += 1
    if len(opts) != 3 or not artifacts:
        print("wants --readelf, --strip, --exports and at least one artifact (see --help)", file=sys.stderr)
        return 2

    faults = []
    for path in artifacts:
        name = os.path.basename(path)
        if not os.path.exists(path):
            faults.append(f"{name}: not built ({path})")
            continue
        needed, textrel = needed_and_textrel(opts["--readelf"], path)
        for lib in needed:
            if lib not in HANDSET_LIBRARIES:
                faults.append(f"{name}: needs {lib}, which a handset does not have")
        if textrel:
            faults.append(f"{name}: has text relocations, which the handset's loader refuses")
        required, optional = expected(os.path.join(opts["--exports"], name + ".txt"))
        names = exported(opts["--readelf"], path)
        for missing in sorted(required - names):
            faults.append(f"{name}: no longer exports {missing}")
        for extra in sorted(names - required - optional):
            what = family(extra)
            faults.append(f"{name}: exports {extra}" + (f" (from {what})" if what else " (not in its export list)"))
        size = stripped_size(opts["--strip"], path)
        print(f"{name:16} {size / 1024:7.1f} KiB stripped  needs {' '.join(needed)}")
        if size > SIZE_LIMIT:
            faults.append(f"{name}: {size} bytes stripped, over the {SIZE_LIMIT} byte budget")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
