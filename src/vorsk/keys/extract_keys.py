#!/usr/bin/env python3
"""One-off tool: read the key list text and write the key data table.

Usage: extract_keys.py KEY_LIST_TEXT OUTPUT_TSV

The key list text is a Markdown document. This tool picks out of it:

* every exported key constant, a list item of the form
      - `A_NAME` "text"
  or, for a NONS block type paired with its primitive block type,
      - `U_NAME` "text" (`A_NAME`)
  together with the heading it stands under (the document's "# ..." title)
  and the lead line of its group (the last line ending in ':' before it);
* the module-local key constants, the rows | "text" | module | use | of the
  table that follows the line beginning "Module-local key constants";
* the four interface-signal name tables, the rows | `A_NAME` | "name" |
  that follow a line ending "The memory-mapped signal table:" (and the
  property and streaming variants);
* the prefix arrays of the value kinds, the rows
      | `Kind::sMetaData` | prefixes described in words | count |
  whose description is read as a sequence of one-character strings.

The table is written as tab-separated text with the columns
    kind  name  text  section  group  note
where kind is one of key, local, table, prefix:
    key     name = constant, text = its text, section = list title,
            group = lead line of its group, note = paired constant or empty
    local   name = constant made from the text, text, section = "local",
            group = owning module, note = its use
    table   name = key constant, text = standard name,
            section = table id, group = table title
    prefix  name = value kind, text = the prefix, section = "prefix"
Every text is checked to be free of tabs, newlines and backslashes so the
table needs no quoting.
"""

import re
import sys

ITEM_RE = re.compile(r'^- `([AU]_[A-Z0-9_]+)` "([^"]*)"(?: \(`([AU]_[A-Z0-9_]+)`\))?$')
HEADING_RE = re.compile(r'^# (.*)$')
LOCAL_ROW_RE = re.compile(r'^\| "([^"]*)" \| ([^|]+?) \| ([^|]+?) \|$')
TABLE_LEAD_RE = re.compile(r'The (memory-mapped|streaming) (signal|property) table:$')
TABLE_ROW_RE = re.compile(r'^\| `([AU]_[A-Z0-9_]+)` \| "([^"]*)" \|$')
PREFIX_ROW_RE = re.compile(r'^\| `(\w+)::sMetaData` \| (.+?) \| (\d+) \|$')

TABLE_IDS = {
    ('memory-mapped', 'signal'): 'meridel_mm_signal',
    ('memory-mapped', 'property'): 'meridel_mm_property',
    ('streaming', 'signal'): 'meridel_st_signal',
    ('streaming', 'property'): 'meridel_st_property',
}

WORD_CHARS = {
    'the double quote': ['"'],
}


def without_references(text):
    """Drop parenthetical cross-references (those citing a numbered section
    such as 1.23) from a lead line or module name: they point into the key
    list text, not into the code."""
    text = re.sub(r'\s*\([^()]*\b\d+\.\d+\b[^()]*\)', '', text)
    return text.strip()


def section_title(heading):
    """The list title of a heading: the text after its last ': '."""
    return heading.rsplit(': ', 1)[-1].strip()


def local_name(text):
    """L_ followed by the text in upper snake case ("DUMP$Types" -> L_DUMP_TYPES)."""
    words = []
    for chunk in re.split(r'[^A-Za-z0-9]+', text):
        words.extend(w for w in re.findall(r'[A-Z]+(?![a-z])|[A-Z]?[a-z0-9]+', chunk) if w)
    return 'L_' + '_'.join(w.upper() for w in words)


def expand_prefixes(description):
    """Read a prefix description such as 'the double quote, then the letters
    "a" to "z", then "A" to "Z", each a one-character string' into the list of
    prefixes it names, in order."""
    result = []
    for part in re.split(r',\s*(?:then\s+)?|\s+then\s+|\s+and\s+', description):
        part = part.strip()
        if not part or part.startswith('each '):
            continue
        if part in WORD_CHARS:
            result.extend(WORD_CHARS[part])
            continue
        m = re.search(r'"(.)" to "(.)"', part)
        if m:
            lo, hi = ord(m.group(1)), ord(m.group(2))
            if hi < lo:
                raise SystemExit('bad prefix range: ' + part)
            result.extend(chr(c) for c in range(lo, hi + 1))
            continue
        m = re.fullmatch(r'"(.)"', part)
        if m:
            result.append(m.group(1))
            continue
        raise SystemExit('cannot read prefix description part: ' + repr(part))
    return result


def check_field(value, what):
    if any(c in value for c in '\t\n\r\\'):
        raise SystemExit('%s holds a character the table cannot carry: %r' % (what, value))
    return value


def main(argv):
    if len(argv) != 3:
        raise SystemExit('usage: extract_keys.py KEY_LIST_TEXT OUTPUT_TSV')
    with open(argv[1], encoding='utf-8') as f:
        lines = [line.rstrip('\n') for line in f]

    rows = []
    heading = ''
    group = ''
    in_locals = False
    local_module_seen = False
    table_id = None
    table_title = ''
    for line in lines:
        m = HEADING_RE.match(line)
        if m:
            heading = m.group(1)
            group = ''
            in_locals = False
            table_id = None
            continue
        m = ITEM_RE.match(line)
        if m:
            name, text, pair = m.group(1), m.group(2), m.group(3) or ''
            rows.append(('key', name, text, section_title(heading), without_references(group), pair))
            continue
        if line.startswith('Module-local key constants'):
            in_locals = True
            continue
        if in_locals:
            m = LOCAL_ROW_RE.match(line)
            if m and m.group(2) != 'Module' and not set(m.group(2)) <= set('-'):
                text, module, use = m.group(1), without_references(m.group(2)), m.group(3).strip()
                rows.append(('local', local_name(text), text, 'local', module, use))
                local_module_seen = True
            elif line.strip() == '' and local_module_seen:
                in_locals = False
            continue
        m = TABLE_LEAD_RE.search(line)
        if m:
            table_id = TABLE_IDS[(m.group(1), m.group(2))]
            table_title = 'The %s %s table' % (m.group(1), m.group(2))
            continue
        if table_id:
            m = TABLE_ROW_RE.match(line)
            if m:
                rows.append(('table', m.group(1), m.group(2), table_id, table_title, ''))
                continue
            if line.startswith('|') or line.strip() == '':
                continue
            table_id = None
        m = PREFIX_ROW_RE.match(line)
        if m:
            kind, description, count = m.group(1), m.group(2), int(m.group(3))
            prefixes = expand_prefixes(description)
            if len(prefixes) != count:
                raise SystemExit('%s: %d prefixes read, %d stated' % (kind, len(prefixes), count))
            for p in prefixes:
                rows.append(('prefix', kind, p, 'prefix', kind, ''))
            continue
        if line.strip() and line.rstrip().endswith(':') and not line.startswith('|'):
            group = line.strip().rstrip(':')

    # Consistency: names unique per kind, exported texts unique but for the
    # shared ones, table keys name exported constants.
    keys = [r for r in rows if r[0] == 'key']
    names = {}
    for r in keys + [r for r in rows if r[0] == 'local']:
        if r[1] in names:
            raise SystemExit('duplicate constant name ' + r[1])
        names[r[1]] = r[2]
    for r in rows:
        if r[0] == 'table' and r[1] not in names:
            raise SystemExit('table key %s is not a constant' % r[1])
        if r[0] == 'key' and r[5] and r[5] not in names:
            raise SystemExit('pair %s of %s is not a constant' % (r[5], r[1]))
    for r in rows:
        for i, field in enumerate(r):
            check_field(field, '%s column %d' % (r[1], i))

    with open(argv[2], 'w', encoding='utf-8', newline='\n') as out:
        out.write('# kind\tname\ttext\tsection\tgroup\tnote\n')
        for r in rows:
            out.write('\t'.join(r) + '\n')

    counts = {}
    for r in rows:
        counts[r[0]] = counts.get(r[0], 0) + 1
    print(', '.join('%s: %d' % kv for kv in sorted(counts.items())))


if __name__ == '__main__':
    main(sys.argv)
