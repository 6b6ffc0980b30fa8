#!/usr/bin/env python3
"""Checks that the source tree's includes point one way.

Every folder under src/ sits on a layer. A file may include files of its own
layer or of a lower one, never of a higher one, and the file-level include
graph has no cycle. A few folders may not include certain others at all
(FORBIDDEN: the services never include the screen stack or the messenger). Prints each breach and exits 1 if there is any.

    scripts/check-includes.py [source root, default: the repository's src/]
    scripts/check-includes.py --graph   prints the folder-level graph too
"""
import collections
import os
import re
import sys

# The services live in rooms, one folder of core/services per feature; a file directly in
# core/services, or in a folder not listed here, has no layer.
SERVICE_ROOMS = [
    "account",          # signing in and out, the profile, avatars, recovery links
    "catalogue",        # what there is to watch and where it plays from
    "device",           # connectivity, the start-up groups, the accessibility preferences
    "downloads",        # the download engine, its store and registries, the download folder
    "gateway",          # the backend operations every feature calls
    "notifications",    # the inbox and the notes services show the user
    "updates",          # the update check and the update machinery
    "watching",         # what to play, continue watching, watch positions
]

# Lower numbers are lower layers. A folder not listed here is an error, so a
# new folder has to be placed deliberately.
LAYERS = [
    (0, ["Precompiled", "core/AppException", "core/utils"]),  # Qt headers built once; exceptions, clock, JSON, records, URLs
    (1, ["core/platform", "core/images"]),               # files, settings, keychain, the image provider and its cache
    (2, ["core/backend", "models", "constants"]),        # the backend client; plain records
    (3, ["core/cache", "core/navigation"]),              # caches; the screen stack and messages
    (4, ["core/auth"] + ["core/services/" + room for room in SERVICE_ROOMS]),  # services
    (5, ["core/mixins"]),                                # behaviour shared by screen controllers
    (6, ["widgets", "player", "screens"]),               # views and their controllers
    (7, ["app"]),                                        # start-up wiring and the root window
    (8, ["main"]),
]

# Folders that must not include another, whatever their layers: services tell the user and open
# the player through the interfaces the app installs at start-up (UserNotices, Playback), never
# through the screen stack or the messenger themselves; the player is opened by the screens and
# never includes them.
FORBIDDEN = [
    ("core/services", "core/navigation"),
    ("core/auth", "core/navigation"),
    # The screens open the player through its entry; the player reaches nothing of the screens.
    ("player", "screens"),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def layer_of(path):
    stem = os.path.splitext(path)[0]
    best = None
    for rank, prefixes in LAYERS:
        for prefix in prefixes:
            if stem == prefix or path.startswith(prefix + "/"):
                if best is None or len(prefix) > len(best[1]):
                    best = (rank, prefix)
    return best


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    show_graph = "--graph" in sys.argv
    src = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    src = os.path.normpath(src)

    files = set()
    for folder, _, names in os.walk(src):
        for name in names:
            if name.endswith((".h", ".cpp", ".h.in")):
                files.add(os.path.relpath(os.path.join(folder, name), src))
    by_name = collections.defaultdict(list)
    for f in files:
        by_name[os.path.basename(f)].append(f)

    edges = collections.defaultdict(set)
    for f in sorted(files):
        with open(os.path.join(src, f), encoding="utf-8", errors="replace") as fh:
            text = fh.read()
        for target in INCLUDE.findall(text):
            candidates = [os.path.normpath(os.path.join(os.path.dirname(f), target)), os.path.normpath(target)]
            resolved = next((c for c in candidates if c in files), None)
            if resolved is None and len(by_name.get(os.path.basename(target), [])) == 1:
                resolved = by_name[os.path.basename(target)][0]
            if resolved and resolved != f:
                edges[f].add(resolved)

    problems = []
    for f in sorted(files):
        if layer_of(f) is None and f.startswith("core/services/"):
            problems.append(f"{f}: a service lives in one of the rooms core/services/<room>/ "
                            f"({', '.join(SERVICE_ROOMS)}); move it into one, or add a room to "
                            "SERVICE_ROOMS in scripts/check-includes.py")
        elif layer_of(f) is None and not f.startswith("tools/"):
            problems.append(f"{f}: its folder has no layer; place it in scripts/check-includes.py")
    for f in sorted(edges):
        lf = layer_of(f)
        for t in sorted(edges[f]):
            lt = layer_of(t)
            if lf and lt and lt[0] > lf[0]:
                problems.append(f"{f} (layer {lf[0]}, {lf[1]}) includes {t} (layer {lt[0]}, {lt[1]})")
            for source, target in FORBIDDEN:
                if f.startswith(source + "/") and t.startswith(target + "/"):
                    problems.append(f"{f} includes {t}: {source} reaches {target} only through the interfaces "
                                    "the app installs")

    # Cycles: strongly connected components of more than one file (Tarjan, iterative).
    index, low, on_stack, stack, components = {}, {}, set(), [], []
    counter = [0]
    for start in sorted(files):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    components.append(sorted(component))
    for component in components:
        problems.append("include cycle: " + " -> ".join(component))

    if show_graph:
        folder_edges = collections.Counter()
        for f, targets in edges.items():
            for t in targets:
                a, b = layer_of(f), layer_of(t)
                if a and b and a[1] != b[1]:
                    folder_edges[(a[1], b[1])] += 1
        for (a, b), n in sorted(folder_edges.items()):
            print(f"{a} -> {b} ({n})")

    for p in problems:
        print(p)
    print(f"{len(files)} files, {sum(len(t) for t in edges.values())} includes, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
