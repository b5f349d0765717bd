#!/usr/bin/env python3
"""Checks that every file includes only what its target declares.

    scripts/check_includes.py BUILD_FOLDER [SOURCE_ROOT]

Reads BUILD_FOLDER/targets.map (written at configure time: one line per
target with its kind, name, sources and declared dependencies). A source, and
a header in a library's folder, may include with quotes:
  - headers of its own target's folders (a test, program or module also those
    of its folders' test/ subfolders), and
  - headers of a folder of a library its target names among its dependencies.
A header of a library is checked against what that library (or any library
built from its folder) declares; a header of a test support library, compiled
as part of the test that includes it, against what that test and the support
library declare. An include of any other header of the tree (a library
reached only through another one, a header of no library such as another
folder's test fixture) is reported with its file and line, and the check
fails. Includes that are not
files of the tree (system and generated headers) are not its business.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_map(path):
    targets = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(" ")
            if len(fields) < 3:
                continue
            kind, name, sources = fields[0], fields[1], fields[2]
            deps = fields[3] if len(fields) > 3 else ""
            targets.append({
                "kind": kind,
                "name": name,
                "sources": [s for s in sources.split(",") if s],
                "deps": {d for d in deps.split(",") if d},
            })
    return targets


def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    build = argv[1]
    root = os.path.realpath(argv[2] if len(argv) == 3 else
                            os.path.join(os.path.dirname(__file__), ".."))
    targets = read_map(os.path.join(build, "targets.map"))
    for t in targets:
        t["folders"] = {os.path.dirname(os.path.realpath(s)) for s in t["sources"]}
        if t["kind"] != "library":
            t["folders"] |= {os.path.join(f, "test") for f in t["folders"]}
    owners = {}  # folder -> the libraries built from it
    for t in targets:
        if t["kind"] == "library":
            for folder in t["folders"]:
                owners.setdefault(folder, set()).add(t["name"])

    def resolve(name):
        for base in (os.path.join(root, "src"), root):
            path = os.path.realpath(os.path.join(base, name))
            if path.startswith(root + os.sep) and os.path.isfile(path):
                return path
        return None

    def includes(path):
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if m:
                    yield number, m.group(1), resolve(m.group(1))

    def support(folder):
        found = owners.get(folder, ())
        return bool(found) and all(o.endswith("_test_support") for o in found)

    def declared_by(libraries):
        found = set(libraries)
        for t in targets:
            if t["name"] in libraries:
                found |= t["deps"]
        return found

    # Each target's sources, and the headers they reach in the target's own
    # folders or in the tests' support libraries (whose headers are compiled
    # as part of the test that includes them), are checked against what the
    # target declares. A folder's other headers serve every library built
    # from it: they may include what any of those libraries declares.
    units = [(t["name"], t["folders"], t["deps"] | {t["name"]}, t["sources"]) for t in targets]
    for folder, libraries in sorted(owners.items()):
        if support(folder):
            continue
        declared = declared_by(libraries)
        headers = [os.path.join(folder, n) for n in sorted(os.listdir(folder)) if n.endswith(".h")]
        units.append((" or ".join(sorted(libraries)), {folder}, declared, headers))

    faults = []
    checked = set()
    for name, folders, declared, roots in units:
        # A test support library's header may also use what that library
        # declares.
        pending = [(path, frozenset()) for path in roots]
        seen = set()
        while pending:
            path, also = pending.pop()
            if path in seen or not os.path.isfile(path):
                continue
            seen.add(path)
            checked.add(path)
            for number, text, header in includes(path):
                if header is None:
                    continue
                folder = os.path.dirname(header)
                # A library's header is the library's business.
                if folder in folders and folder not in owners:
                    pending.append((header, also))
                elif support(folder):
                    pending.append((header, frozenset(declared_by(owners[folder]))))
                owning = owners.get(folder, set())
                if folder in folders or owning & (declared | also):
                    continue
                where = os.path.relpath(path, root)
                if owning:
                    faults.append(f"{where}:{number}: includes {text} of "
                                  f"{' or '.join(sorted(owning))}, which {name} "
                                  f"does not declare")
                else:
                    faults.append(f"{where}:{number}: includes {text}, "
                                  f"a header of no library ({name})")
    faults = sorted(set(faults))
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_includes: {len(faults)} undeclared includes")
        return 1
    print(f"check_includes: {len(checked)} files of {len(targets)} targets include only "
          f"what their targets declare")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
