#!/usr/bin/env python3
"""The include check on small source trees: the services' rooms sit on the services' layer, the
rule keeping services off the screen stack holds in every room, and a service outside a room is
reported."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts", "check-includes.py")

# Every tree holds these; each case adds files ({path: [included paths]}) and names the problem
# the check must report (None: no problem).
BASE = {
    "core/platform/Prefs.h": [],
    "core/navigation/Navigator.h": [],
    "screens/Home.h": [],
    "core/services/gateway/Gateway.h": ["core/platform/Prefs.h"],
}
CASES = [
    ("a room includes another room and a lower layer",
     {"core/services/account/Auth.cpp": ["core/services/gateway/Gateway.h", "core/platform/Prefs.h"]}, None),
    ("a room reaches the screen stack",
     {"core/services/watching/Play.cpp": ["core/navigation/Navigator.h"]},
     "core/services/watching/Play.cpp includes core/navigation/Navigator.h"),
    ("a room includes a screen",
     {"core/services/downloads/Store.cpp": ["screens/Home.h"]},
     "core/services/downloads/Store.cpp (layer 4"),
    ("a service directly in core/services",
     {"core/services/Loose.h": []}, "core/services/Loose.h: a service lives in one of the rooms"),
    ("a service in a folder that is no room",
     {"core/services/misc/Other.h": []}, "core/services/misc/Other.h: a service lives in one of the rooms"),
]


def run(files):
    with tempfile.TemporaryDirectory() as src:
        for path, includes in files.items():
            os.makedirs(os.path.join(src, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(src, path), "w") as fh:
                fh.writelines(f'#include "{inc}"\n' for inc in includes)
        result = subprocess.run([sys.executable, CHECK, src], capture_output=True, text=True)
        return result.returncode, result.stdout


failures = 0
for name, files, problem in CASES:
    code, out = run({**BASE, **files})
    ok = (code == 0 and out.strip().endswith(" 0 problems")) if problem is None \
        else (code == 1 and problem in out and out.strip().endswith(" 1 problems"))
    if not ok:
        failures += 1
        print(f"FAIL {name}: expected {problem or 'no problem'}, the check printed:\n{out}")
    else:
        print(f"PASS {name}")
sys.exit(1 if failures else 0)
