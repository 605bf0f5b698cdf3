#!/usr/bin/env python3
"""Checks the include graph of the tree against its layering.

    layering.py <checkout> [<rows file>]
    layering.py --self-test

Every quoted include of every source under the source folders is resolved to
a file of the tree (beside the including file, else the one file whose path
ends in the included path; a generated header by its first folder). Then:

  - a library includes no header of a later row of its stack, nor of another
    stack (rows.txt);
  - a host stand-in includes nothing of the system, only itself and the other
    stand-ins;
  - every source under the source folders belongs to a row;
  - the folders of the generation layer (platform/libs/mqx_common/<folder>) include
    one another without a circle, each only folders its CMakeLists names with
    USES (directly or through the folders named there), and no source lies
    directly in platform/libs/mqx_common;
  - the layer's internal headers (<folder>/internal/) are included only by the
    layer's own sources and its tests and benchmarks, never by a public
    header.

Each finding is printed as "<file>:<line>: <what>"; the exit status is 1 when
there is one. Before the tree, the checks run on small trees with one planted
fault each and fail unless each fault, and only it, is found (--self-test
runs only these).
"""

import os
import re
import sys
import tempfile

SOURCE_ROOTS = ["src", "platform", "SimulinkBlocks", "ketrel", "tools"]
SCANNED_ROOTS = SOURCE_ROOTS + ["tests", "bench", "examples"]
SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".inc", ".y", ".l")
LAYER = "platform/libs/mqx_common"
# Where the layer's internal headers may be included from besides the layer.
LAYER_WHITE_BOX = ["tests/platform/libs/mqx_common", "bench"]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
PART = re.compile(r"mqx_common_part\(\s*(\w+)(.*?)\)", re.S)


class Several(list):
    """The files an include may name when its path ends several of them."""


class Generated(list):
    """Where a generated header may lie: in each source folder of its first
    folder's name (vorsk/key_constants.h: src/vorsk/key_constants.h)."""


class Rows:
    def __init__(self):
        self.folders = {}  # folder -> (stack, rank, label)
        self.hosts = set()
        self.allowed = {}  # (file, included file) -> reason

    @staticmethod
    def read(path):
        rows = Rows()
        rank = {}
        for number, raw in enumerate(open(path, encoding="utf-8"), 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            head, sep, rest = line.partition(":")
            if not sep:
                raise SystemExit(f"{path}:{number}: no ':' in the row")
            words = head.split()
            if words[0] == "allow":
                if len(words) != 3 or not rest.strip():
                    raise SystemExit(f"{path}:{number}: an allowance names a file, the file it includes and why")
                rows.allowed[(words[1], words[2])] = rest.strip()
                continue
            folders = rest.split()
            if not folders:
                raise SystemExit(f"{path}:{number}: a row without folders")
            for folder in folders:
                if folder in rows.folders or folder in rows.hosts:
                    raise SystemExit(f"{path}:{number}: {folder} is in two rows")
            if words == ["host"]:
                rows.hosts.update(folders)
                continue
            stack, label = words[0], " ".join(words[1:])
            if not label:
                raise SystemExit(f"{path}:{number}: a row without its stack and its name")
            rank[stack] = rank.get(stack, 0) + 1
            for folder in folders:
                rows.folders[folder] = (stack, rank[stack], label)
        return rows

    def folder_of(self, path):
        best = None
        for folder in list(self.folders) + list(self.hosts):
            if path == folder or path.startswith(folder + "/"):
                if best is None or len(folder) > len(best):
                    best = folder
        return best


class Tree:
    def __init__(self, root):
        self.root = root
        self.files = []
        for top in SCANNED_ROOTS:
            base = os.path.join(root, top)
            for directory, subdirectories, names in os.walk(base):
                subdirectories[:] = sorted(d for d in subdirectories if not d.startswith("."))
                for name in sorted(names):
                    self.files.append(os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/"))
        self.known = set(self.files)
        # The source folders by their names, for generated headers.
        self.directories = {}
        for path in self.files:
            if path.split("/", 1)[0] not in SOURCE_ROOTS:
                continue
            parts = path.split("/")[:-1]
            for i in range(1, len(parts) + 1):
                directory = "/".join(parts[:i])
                names = self.directories.setdefault(parts[i - 1], [])
                if directory not in names:
                    names.append(directory)
        self.by_suffix = {}
        for path in self.files:
            parts = path.split("/")
            for i in range(len(parts)):
                self.by_suffix.setdefault("/".join(parts[i:]), []).append(path)

    def sources(self):
        return [p for p in self.files if p.endswith(SOURCE_SUFFIXES)]

    def includes(self, path):
        with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if match:
                    yield number, match.group(1)

    def resolve(self, path, included):
        """The file of the tree the include names, Several or Generated files,
        or None when it names none (a header of the system or of a package)."""
        beside = os.path.normpath(os.path.join(os.path.dirname(path), included)).replace(os.sep, "/")
        if beside in self.known:
            return beside
        found = self.by_suffix.get(included, [])
        if len(found) == 1:
            return found[0]
        if len(found) > 1:
            return Several(found)
        # A generated header lies in the build tree; it is named by the folder
        # of its library (vorsk/key_constants.h: src/vorsk).
        if "/" in included:
            first, rest = included.split("/", 1)
            return Generated(d + "/" + rest for d in self.directories.get(first, [])) or None
        return None


def layer_parts(tree):
    """The generation layer's folders and the folders each names with USES."""
    uses = {}
    for path in tree.files:
        rest = path[len(LAYER) + 1:] if path.startswith(LAYER + "/") else ""
        if rest.count("/") == 1 and rest.endswith("/CMakeLists.txt"):
            folder = rest.split("/")[0]
            text = open(os.path.join(tree.root, path), encoding="utf-8").read()
            for name, body in PART.findall(text):
                words = body.split()
                named = []
                if "USES" in words:
                    for word in words[words.index("USES") + 1:]:
                        if word.isupper():
                            break
                        named.append(word)
                if name != folder:
                    raise SystemExit(f"{path}: defines the part {name} in the folder {folder}")
                uses[folder] = named
    return uses


def closure(uses, start):
    seen, todo = set(), list(uses.get(start, []))
    while todo:
        folder = todo.pop()
        if folder not in seen:
            seen.add(folder)
            todo.extend(uses.get(folder, []))
    return seen


def circles(edges):
    """The strongly connected components of more than one folder (Tarjan)."""
    index, low, stack, on, found, counter = {}, {}, [], set(), [], [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


def check(root, rows_path):
    rows = Rows.read(rows_path)
    tree = Tree(root)
    uses = layer_parts(tree)
    findings = []
    used_allowances = set()
    layer_edges = {}
    layer_lines = {}

    def part_of(path):
        if not path.startswith(LAYER + "/"):
            return None
        rest = path[len(LAYER) + 1:]
        return rest.split("/", 1)[0] if "/" in rest else ""

    for path in tree.sources():
        folder = rows.folder_of(path)
        top = path.split("/", 1)[0]
        if top in SOURCE_ROOTS and folder is None:
            findings.append(f"{path}:1: lies in no row of {os.path.basename(rows_path)}")
        if part_of(path) == "":
            findings.append(f"{path}:1: lies directly in {LAYER}, not in one of its folders")
        for number, included in tree.includes(path):
            target = tree.resolve(path, included)
            where = f"{path}:{number}"
            if isinstance(target, Several):
                findings.append(f"{where}: \"{included}\" names several files: {', '.join(target)}")
                continue
            if isinstance(target, Generated):
                # A generated header: its library when the folders of its name
                # lie in one row's folder.
                owners = {rows.folder_of(t) for t in target} - {None}
                target = target[0] if len(owners) == 1 else None
            if target is None:
                continue
            # The layer's internal headers.
            if target.startswith(LAYER + "/") and "/internal/" in target:
                inside = path.startswith(LAYER + "/") or any(path.startswith(w + "/") for w in LAYER_WHITE_BOX)
                if not inside:
                    findings.append(f"{where}: includes the generation layer's internal header {target}")
                elif path.startswith(LAYER + "/") and "/include/" in path:
                    findings.append(f"{where}: a public header includes the internal header {target}")
            # The layer's folders.
            source_part, target_part = part_of(path), part_of(target)
            if source_part and target_part and source_part != target_part:
                layer_edges.setdefault(source_part, set()).add(target_part)
                layer_lines.setdefault((source_part, target_part), where)
            # Rows and stand-ins.
            if folder is None:
                continue
            target_folder = rows.folder_of(target)
            if target_folder is None or target_folder == folder:
                continue
            if (path, target) in rows.allowed:
                used_allowances.add((path, target))
                continue
            if folder in rows.hosts:
                if target_folder not in rows.hosts:
                    findings.append(f"{where}: the host stand-in {folder} includes {target} of the system")
                continue
            if target_folder in rows.hosts:
                continue
            stack, rank, label = rows.folders[folder]
            target_stack, target_rank, target_label = rows.folders[target_folder]
            if stack != target_stack:
                findings.append(f"{where}: {folder} ({stack} {label}) includes {target} of another stack "
                                f"({target_stack} {target_label})")
            elif target_rank > rank:
                findings.append(f"{where}: {folder} (row {label}) includes {target} of a higher row "
                                f"({target_label})")

    for folder in sorted(layer_edges):
        if folder in uses:
            allowed = closure(uses, folder)
            for target in sorted(layer_edges[folder]):
                if target not in allowed:
                    findings.append(f"{layer_lines[(folder, target)]}: {LAYER}/{folder} includes {LAYER}/{target}, "
                                    f"which its CMakeLists does not name with USES")
    for component in circles(layer_edges):
        links = [layer_lines[(a, b)] + f" ({a} -> {b})" for a in component for b in component
                 if (a, b) in layer_lines]
        findings.append(f"{LAYER}: the folders {', '.join(component)} include one another in a circle: "
                        + "; ".join(links))
    for folder, named in sorted(uses.items()):
        for target in named:
            if target not in uses:
                findings.append(f"{LAYER}/{folder}/CMakeLists.txt:1: USES {target}, which is no folder of the layer")
    for component in circles({f: set(n) for f, n in uses.items()}):
        findings.append(f"{LAYER}: the folders {', '.join(component)} name one another with USES in a circle")
    for (path, target), reason in sorted(rows.allowed.items()):
        if (path, target) not in used_allowances:
            findings.append(f"{path}:1: the allowance to include {target} ({reason}) is not needed any more")
    return findings


# ---------------------------------------------------------------- self-test

SELF_TEST_ROWS = """
host: platform/host/host_a platform/host/host_b
system 1: src/low
system 2: platform/libs/mqx_common
system 3: src/high
other 1: ketrel/lib
allow platform/host/host_b/b.cpp src/low/low.h: planted allowance
"""

# A clean tree: every rule holds.
CLEAN = {
    "src/low/low.h": "#pragma once\n",
    "src/low/low.cpp": '#include "low.h"\n#include "host_a/a.h"\n#include <vector>\n',
    "src/high/high.cpp": '#include "low/low.h"\n#include "mqx_common/top.h"\n#include "generated/table.h"\n',
    "src/high/generated/.keep": "",
    "platform/host/host_a/host_a/a.h": "#pragma once\n",
    "platform/host/host_b/b.cpp": '#include "host_a/a.h"\n#include "low/low.h"\n',
    "platform/libs/mqx_common/CMakeLists.txt": "",
    "platform/libs/mqx_common/base/CMakeLists.txt": "mqx_common_part(base\n  SOURCES base.cpp\n)\n",
    "platform/libs/mqx_common/base/include/mqx_common/base.h": "#pragma once\n",
    "platform/libs/mqx_common/base/internal/secret.h": "#pragma once\n",
    "platform/libs/mqx_common/base/base.cpp": '#include "mqx_common/base.h"\n#include "low/low.h"\n',
    "platform/libs/mqx_common/top/CMakeLists.txt": "mqx_common_part(top\n  USES base\n  SOURCES top.cpp\n)\n",
    "platform/libs/mqx_common/top/include/mqx_common/top.h": '#pragma once\n#include "mqx_common/base.h"\n',
    "platform/libs/mqx_common/top/top.cpp": '#include "mqx_common/top.h"\n#include "mqx_common/base/internal/secret.h"\n',
    "tests/platform/libs/mqx_common/t.cpp": '#include "mqx_common/base/internal/secret.h"\n#include "high/high.cpp"\n',
    "ketrel/lib/o.cpp": '#include "host_a/a.h"\n',
}

# Each fault: the files it adds or replaces, and a text every finding must hold.
FAULTS = [
    ("a higher row", {"src/low/low.cpp": '#include "low.h"\n#include "mqx_common/top.h"\n'}, "of a higher row"),
    ("a generated header of a higher row", {"src/low/low.cpp": '#include "low.h"\n#include "high/table.h"\n'},
     "of a higher row"),
    ("another stack", {"ketrel/lib/o.cpp": '#include "low/low.h"\n'}, "of another stack"),
    ("a stand-in including the system", {"platform/host/host_a/a.cpp": '#include "mqx_common/base.h"\n'},
     "the host stand-in platform/host/host_a includes"),
    ("a circle between the layer's folders",
     {"platform/libs/mqx_common/base/base.cpp": '#include "mqx_common/top.h"\n'}, "mqx_common"),
    ("a folder the CMakeLists does not name",
     {"platform/libs/mqx_common/top/CMakeLists.txt": "mqx_common_part(top\n  SOURCES top.cpp\n)\n"},
     "does not name with USES"),
    ("an internal header outside the layer", {"src/high/high.cpp": '#include "mqx_common/base/internal/secret.h"\n'},
     "internal header"),
    ("an internal header in a public header",
     {"platform/libs/mqx_common/top/include/mqx_common/top.h": '#include "mqx_common/base/internal/secret.h"\n'},
     "a public header includes the internal header"),
    ("a source directly in the layer", {"platform/libs/mqx_common/loose.cpp": ""}, "lies directly in"),
    ("a source in no row", {"src/stray/stray.cpp": ""}, "lies in no row"),
    ("an allowance not needed", {"platform/host/host_b/b.cpp": '#include "host_a/a.h"\n'}, "is not needed any more"),
    ("an include of several files", {"src/low/dup/x.h": "", "platform/host/host_a/dup/x.h": "",
                                     "src/high/high.cpp": '#include "dup/x.h"\n'}, "names several files"),
]


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


def self_test():
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        rows = os.path.join(scratch, "rows.txt")
        with open(rows, "w", encoding="utf-8") as out:
            out.write(SELF_TEST_ROWS)
        clean = os.path.join(scratch, "clean")
        write_tree(clean, CLEAN)
        found = check(clean, rows)
        if found:
            failures.append("the clean tree has findings: " + "; ".join(found))
        for number, (name, changes, expected) in enumerate(FAULTS):
            root = os.path.join(scratch, f"fault{number}")
            files = dict(CLEAN)
            files.update(changes)
            write_tree(root, files)
            found = check(root, rows)
            if not found:
                failures.append(f"{name}: not found")
            elif not all(expected in finding for finding in found):
                failures.append(f"{name}: expected only findings with \"{expected}\", got: " + "; ".join(found))
    for failure in failures:
        print("self-test:", failure)
    return not failures


def main(argv):
    if argv[1:] == ["--self-test"]:
        return 0 if self_test() else 1
    if len(argv) not in (2, 3):
        print(__doc__)
        return 2
    # The checks are first run on their planted faults: a check that cannot
    # fail passes nothing.
    if not self_test():
        return 1
    root = argv[1]
    rows = argv[2] if len(argv) == 3 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "rows.txt")
    findings = check(root, rows)
    for finding in findings:
        print(finding)
    if findings:
        print(f"{len(findings)} layering finding(s)")
        return 1
    print("layering: no finding")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
