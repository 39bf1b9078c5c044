#!/usr/bin/env python3
"""The third-party notices against what the linker put into each file.

Reads each linker map (FILE.map, written by the build for FILE) and sorts
every input section that takes up room in the file by where it came from:
an object or archive of a runtime (by its path and member), or code of a
header-only library compiled into the project's own objects (by the
namespace in the mangled name of its section). The notices' table "Which
file holds what" must name, for each file, exactly the components found,
and each component named must have a section of its own with its licence.
An input that no rule knows fails too, so that a new library cannot slip
in without a notice.

    check_notices.py THIRD-PARTY-NOTICES MAP...
"""
import os
import re
import sys

# (component, pattern on the input file's path) for objects and archive
# members; the first rule that matches wins.
INPUT_RULES = [
    ("mingw-w64 printf", r"/libmingwex\.a\(lib64_libmingwex_a-mingw_(v?s?n?f?printf|pformat)w?\.o\)$"),
    ("gdtoa", r"/libmingwex\.a\(lib64_libmingwex_a-(dmisc|dtoa|g__fmt|g_dfmt|g_ffmt|g_xfmt|gdtoa|gethex|gmisc"
              r"|hd_init|hexnan|misc|qnan|smisc|strtodg|strtodnrp|strtof|strtopx|sum|ulp)\.o\)$"),
    ("winpthreads", r"/x86_64-w64-mingw32/lib/libpthread\.a\("),
    # The C runtime, and the import libraries of the system DLLs.
    ("mingw-w64 runtime", r"/x86_64-w64-mingw32/lib/(lib[a-z0-9_]+\.a\(|[a-z]*crt2\.o$)"),
    ("libstdc++", r"/libstdc\+\+\.a\("),
    ("libgcc", r"/(libgcc|libgcc_eh)\.a\(|/crt(begin|end)S?\.o$"),
    ("GNU C Library start-up code", r"/(Scrt1|crt1|crti|crtn)\.o$|/libc_nonshared\.a\("),
]
# (component, pattern on a section's name) for code of header-only
# libraries, which the map shows as the project's own objects. Inline and
# template code lies in sections named after its mangled symbol.
SECTION_RULES = [
    ("CLI11", r"3CLI\d"),
    ("RapidXml", r"8rapidxml\d"),
    ("Boost", r"5boost\d"),
    ("libstdc++", r"_ZN?K?St|_ZNSt|[^a-zA-Z]St\d|9__gnu_cxx"),
]
# Inputs from outside the project: the toolchain's and the system's.
SYSTEM_INPUT = r"^/(usr|lib|opt)/"
# Sections the linker makes itself, which the map sets against no file or
# against the first input.
LINKER_MADE = r"^\*|^linker stubs|^\*\(|^<internal>"

SECTION_LINE = re.compile(r"^ (\S+)?\s+0x[0-9a-f]+\s+0x([0-9a-f]+) (\S.*)$")
NAME_ONLY_LINE = re.compile(r"^ (\S+)$")


def input_sections(map_path):
    """(section name, size, input file) for each input section placed."""
    with open(map_path, errors="replace") as file:
        text = file.read()
    start = text.find("Linker script and memory map")
    if start < 0:
        raise SystemExit("%s: no memory map" % map_path)
    pending = None
    for line in text[start:].splitlines():
        if line.startswith("LOAD ") or line.startswith("OUTPUT("):
            continue
        match = SECTION_LINE.match(line)
        if match:
            name = match.group(1) or pending
            pending = None
            yield name or "", int(match.group(2), 16), match.group(3).strip()
            continue
        match = NAME_ONLY_LINE.match(line)
        pending = match.group(1) if match else None


def components_of(map_path):
    found, unknown = set(), set()
    for name, size, source in input_sections(map_path):
        if size == 0 or re.search(LINKER_MADE, source):
            continue
        if not re.search(SYSTEM_INPUT, source):
            for component, pattern in SECTION_RULES:
                if re.search(pattern, name):
                    found.add(component)
                    break
            continue
        for component, pattern in INPUT_RULES:
            if re.search(pattern, source):
                found.add(component)
                break
        else:
            unknown.add(source)
    return found, unknown


def notices_table(notices_path):
    """{file: set of components} from the table "Which file holds what"
    (a line "  FILE  COMPONENT; COMPONENT..." each), and the headings of
    the sections ("== COMPONENT ==")."""
    with open(notices_path) as file:
        lines = file.read().splitlines()
    table, headings, in_table = {}, set(), False
    for line in lines:
        heading = re.match(r"^== (.+) ==$", line)
        if heading:
            headings.add(heading.group(1))
            in_table = False
        elif line == "Which file holds what":
            in_table = True
        elif in_table:
            row = re.match(r"^  (\S+)\s{2,}(\S.*)$", line)
            if row:
                table[row.group(1)] = {part.strip() for part in row.group(2).split(";")}
    return table, headings


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    table, headings = notices_table(sys.argv[1])
    status = 0
    for map_path in sys.argv[2:]:
        # A shared object by its SONAME: libwvcs850.so.1.0.0 as libwvcs850.so.1.
        shipped = re.sub(r"(\.so\.\d+)(\.\d+)*$", r"\1", os.path.basename(map_path)[:-len(".map")])
        found, unknown = components_of(map_path)
        for source in sorted(unknown):
            print("error: %s holds %s, which no notice rule knows" % (shipped, source))
            status = 1
        named = table.get(shipped)
        if named is None:
            print("error: the notices do not say what %s holds" % shipped)
            status = 1
            continue
        for component in sorted(found - named):
            print("error: %s holds %s, which its line in the notices does not name" % (shipped, component))
            status = 1
        for component in sorted(named - found):
            print("error: the notices name %s for %s, which its link map does not show" % (component, shipped))
            status = 1
        for component in sorted(named - headings):
            print("error: the notices have no section '== %s ==' for %s" % (component, shipped))
            status = 1
        if status == 0:
            print("%s: %s" % (shipped, "; ".join(sorted(found))))
    sys.exit(status)


if __name__ == "__main__":
    main()
