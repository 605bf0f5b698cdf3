#!/usr/bin/env python3
"""Holds the documentation's lists to the build.

Usage: check_docs.py <checkout> <build folder> <arithforge program> <benchmarks built: 0 or 1>

Checks, each naming what differs:
- README.md has no line over 400 characters, and every folder its map of
  the tree names (the folders and their tests) exists;
- every relative link of README.md and of the pages (docs/*.md and the
  README.md beside each component) names a file that exists, and a link
  with an anchor names a heading of that file;
- the test programs of docs/building.md are the programs build/bin/*_tests;
- every program in build/bin is named (as a whole word) on README.md or a
  page;
- the benchmarks of docs/benchmarks.md are the programs of bench/ (one per
  bench/*.cmake, which scripts/bench.sh runs), each built in build/bin when
  the build has the benchmarks;
- the product modules of docs/building.md are the modules in build/lib/mex/
  (and its two_results/ folder), and no test module lies among them;
- the operators of src/cmd_tools/README.md are those of the usage text of
  build/bin/arithforge, each with its arguments, and the ones marked
  "refused" are exactly those that "arithforge -vorsk" does not know.
"""

import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

ROOT, BUILD, ARITHFORGE, BENCHES_BUILT = sys.argv[1:5]
failures = []


def fail(message):
    failures.append(message)


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return f.read()


def between(text, name, path):
    begin, end = "<!-- %s: begin -->" % name, "<!-- %s: end -->" % name
    if begin not in text or end not in text:
        fail("%s: no %s ... %s" % (path, begin, end))
        return ""
    return text[text.index(begin) + len(begin):text.index(end)]


def first_cells(block):
    """The first backticked word of every table row of a block."""
    names = []
    for line in block.splitlines():
        m = re.match(r"\| `([^`]+)` \|", line)
        if m:
            names.append(m.group(1))
    return names


def compare(what, documented, built):
    documented, built = list(documented), set(built)
    for name in sorted(set(documented) - built):
        fail("%s: %s is listed but not in the build" % (what, name))
    for name in sorted(built - set(documented)):
        fail("%s: %s is in the build but not listed" % (what, name))
    for name in sorted({n for n in documented if documented.count(n) > 1}):
        fail("%s: %s is listed more than once" % (what, name))


# ---------------------------------------------------------------- the front page
readme = read("README.md")
for number, line in enumerate(readme.splitlines(), 1):
    if len(line) > 400:
        fail("README.md:%d: %d characters (at most 400)" % (number, len(line)))

map_start = readme.find("## Map of the tree")
map_text = readme[map_start:readme.find("\n## ", map_start + 1)] if map_start >= 0 else ""
if not map_text:
    fail("README.md: no section \"Map of the tree\"")
for line in map_text.splitlines():
    cells = [c.strip() for c in line.strip().strip("|").split(" | ")]
    if len(cells) != 4 or not cells[0].startswith("`"):
        continue
    # The folders, and the test folders among the tests (the others are
    # CTest cases).
    folders = re.findall(r"`([^`]+)`", cells[0]) + re.findall(r"`(tests/[^`]+)`", cells[2])
    for folder in folders:
        if not os.path.isdir(os.path.join(ROOT, folder)):
            fail("README.md, map of the tree: the folder %s does not exist" % folder)

# ---------------------------------------------------------------- links
pages = ["README.md"]
for folder, dirs, files in os.walk(ROOT):
    rel = os.path.relpath(folder, ROOT)
    dirs[:] = [d for d in dirs if not d.startswith(".") and not d.startswith("build")]
    if rel == ".":
        pages += ["docs/" + f for f in sorted(os.listdir(os.path.join(ROOT, "docs"))) if f.endswith(".md")]
        continue
    if "README.md" in files and not rel.startswith("docs"):
        pages.append(os.path.join(rel, "README.md"))


def slug(heading):
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(path):
    return {slug(m.group(1)) for m in re.finditer(r"^#+ (.*)$", read(path), re.M)}


for page in pages:
    for target in re.findall(r"\]\(([^)\s]+)\)", read(page)):
        if re.match(r"[a-z]+:", target):
            continue
        file_part, _, anchor = target.partition("#")
        resolved = os.path.normpath(os.path.join(os.path.dirname(page), file_part)) if file_part else page
        if not os.path.exists(os.path.join(ROOT, resolved)):
            fail("%s: the link %s names no file" % (page, target))
        elif anchor and resolved.endswith(".md") and anchor not in anchors(resolved):
            fail("%s: the link %s names no heading of %s" % (page, target, resolved))

# ---------------------------------------------------------------- test programs
bin_dir = os.path.join(BUILD, "bin")
building = read("docs/building.md")
compare("docs/building.md, test programs", first_cells(between(building, "test programs", "docs/building.md")),
        [f for f in os.listdir(bin_dir) if f.endswith("_tests") and os.access(os.path.join(bin_dir, f), os.X_OK)])

# ---------------------------------------------------------------- every program
page_text = "\n".join(read(page) for page in pages)
named = set(re.findall(r"[A-Za-z0-9_.+-]+", page_text))
for program in sorted(os.listdir(bin_dir)):
    path = os.path.join(bin_dir, program)
    if os.path.isfile(path) and os.access(path, os.X_OK) and program not in named:
        fail("build/bin/%s is named on no page (README.md, docs/*.md, a component's README.md)" % program)

# ---------------------------------------------------------------- benchmarks
bench_block = between(read("docs/benchmarks.md"), "benchmarks", "docs/benchmarks.md")
listed = re.findall(r"^- `([a-z0-9_]+)`:", bench_block, re.M)
programs = [f[:-len(".cmake")] for f in os.listdir(os.path.join(ROOT, "bench")) if f.endswith(".cmake")]
compare("docs/benchmarks.md", listed, programs)
for name in programs if BENCHES_BUILT == "1" else []:
    if not os.access(os.path.join(bin_dir, name), os.X_OK):
        fail("bench/%s.cmake: %s is not built in %s" % (name, name, bin_dir))

# ---------------------------------------------------------------- modules
mex_dir = os.path.join(BUILD, "lib", "mex")
modules = []
for folder, _, files in os.walk(mex_dir):
    rel = os.path.relpath(folder, mex_dir)
    modules += [os.path.normpath(os.path.join(rel, f)) for f in files if f.endswith(".mex")]
compare("docs/building.md, product modules", first_cells(between(building, "product modules", "docs/building.md")),
        modules)

# ---------------------------------------------------------------- operators
usage = subprocess.run([ARITHFORGE], capture_output=True, text=True).stdout
entries = {}
for line in usage.splitlines():
    words = line.split()
    if not words:
        continue
    first = words[0]
    if not ((first.startswith("FP") or first.startswith("FXP") or first == "RightShiftNoSticky") and first.isalnum()):
        continue
    params = []
    for word in words[1:]:
        if word.startswith("(") or "_{" in word or word == "...":
            break
        params.append(word)
    entries[first] = " ".join(params)
operators = {}
page = "src/cmd_tools/README.md"
for line in between(read(page), "operators", page).splitlines():
    m = re.match(r"\| `([^`]+)` \| `?([^`|]*)`? \| (yes|refused) \|$", line)
    if m:
        operators[m.group(1)] = (m.group(2).strip(), m.group(3))
compare(page + ", operators", operators.keys(), entries.keys())
for name, (params, _) in operators.items():
    if name in entries and entries[name] != params:
        fail("%s: %s takes '%s' in the usage, '%s' on the page" % (page, name, entries[name], params))


def kit_refuses(name):
    with tempfile.TemporaryDirectory() as scratch:
        run = subprocess.run([ARITHFORGE, "-vorsk", name], capture_output=True, text=True, cwd=scratch)
    return "Operator '%s' is not known to the design-kit flow" % name in run.stdout + run.stderr


with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
    refused = dict(zip(operators, pool.map(kit_refuses, operators)))
for name, (_, mark) in operators.items():
    if refused[name] != (mark == "refused"):
        fail("%s: %s is marked '%s' but the design-kit flow %s it" % (page, name, mark,
                                                                        "refuses" if refused[name] else "knows"))
if not any(refused.values()) or all(refused.values()):
    fail("the design-kit flow's refusals were not recognised")

for message in failures:
    print(message)
sys.exit(1 if failures else 0)
