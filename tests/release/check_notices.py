#!/usr/bin/env python3
"""The third-party notices against what the linker put into each file.

Reads each linker map (FILE.map, written by the build for FILE) and sorts
every input section that takes up room in the file by where it came from.
The project's own objects are known by their sources: an object (or a
member of a static library of the build) is the project's when the build's
compile_commands.json compiles it from a file of the project's source tree.
Code of header-only libraries compiled into those objects is known by the
namespace in the mangled name of its section, and every header such an
object includes must lie in the project's tree or in a folder a rule knows.
Everything else must come from an object or archive of a runtime that a rule
names; an input that no rule knows fails, so a library cannot slip in
without a notice. The notices' table "Which file holds what" must name, for
each file, exactly the components found, and each component named must
have a section of its own with its licence.

    check_notices.py SOURCE-DIR BUILD-DIR THIRD-PARTY-NOTICES MAP...
"""
import json
import os
import re
import shlex
import sys

# (component, pattern on the input file's path) for objects and archive
# members of the toolchain and the system; the first rule that matches wins.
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
# libraries in the project's objects. Inline and template code lies in
# sections named after its mangled symbol.
SECTION_RULES = [
    ("CLI11", r"3CLI\d"),
    ("RapidXml", r"8rapidxml\d"),
    ("nlohmann-json", r"8nlohmann\d"),
    ("Boost", r"5boost\d"),
    ("libstdc++", r"_ZN?K?St|_ZNSt|[^a-zA-Z]St\d|9__gnu_cxx"),
]
# The folders of headers that the project's objects may include (besides
# the project's own): the libraries of SECTION_RULES, the compiler's, the C
# library's and the kernel's. A header anywhere else belongs to a library no
# notice names.
KNOWN_HEADERS = [
    r"^/usr/include/(CLI|rapidxml|nlohmann|boost)/",
    r"^/usr/include/c\+\+/", r"^/usr/include/[a-z0-9_]+-linux-gnu/c\+\+/",
    r"^/usr/lib/gcc(-cross)?/", r"^/usr/(lib/gcc/)?x86_64-w64-mingw32/", r"^/usr/share/mingw-w64/include/",
    r"^/usr/include/[^/]+\.h$", r"^/usr/include/(sys|bits|gnu|net|netinet|arpa|asm-generic|linux|rpc)/",
    r"^/usr/include/[a-z0-9_]+-linux-gnu/(sys|bits|gnu|asm)/",
]
# Sections the linker makes itself, which the map sets against no file or
# against the first input.
LINKER_MADE = r"^\*|^linker stubs|^\*\(|^<internal>|^(LONG|QUAD|BYTE|SHORT) 0x|^dll stuff$"

SECTION_LINE = re.compile(r"^ (\S+)?\s+0x[0-9a-f]+\s+0x([0-9a-f]+) (\S.*)$")
NAME_ONLY_LINE = re.compile(r"^ (\S+)$")
ARCHIVE_MEMBER = re.compile(r"^(.*)\(([^()]+)\)$")


def within(path, folder):
    return os.path.commonpath([path, folder]) == folder


class Build:
    """The project's objects: {absolute object path: source file}, from
    compile_commands.json, and the headers each includes (OBJECT.d)."""

    def __init__(self, source_dir, build_dir):
        self.source_dir, self.build_dir = os.path.realpath(source_dir), os.path.realpath(build_dir)
        with open(os.path.join(build_dir, "compile_commands.json")) as file:
            entries = json.load(file)
        self.objects, self.folders = {}, set()
        for entry in entries:
            words = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
            if "-o" not in words:
                continue
            folder = os.path.realpath(entry["directory"])
            self.folders.add(folder)
            source = os.path.realpath(os.path.join(folder, entry["file"]))
            self.objects[os.path.normpath(os.path.join(folder, words[words.index("-o") + 1]))] = source

    def own_source(self, source):
        """A file of the project's tree, or one the build writes from such a
        file (cmake/embed_text.cmake names it on the first line)."""
        if within(source, self.build_dir):
            try:
                with open(source, errors="replace") as file:
                    origin = re.match(r"^/\* generated from (.+) \*/$", file.readline().rstrip("\n"))
            except OSError:
                return False
            return bool(origin) and self.own_source(os.path.realpath(origin.group(1)))
        return within(source, self.source_dir)

    def link_folder(self, inputs):
        """The folder the link ran in: the one the map's relative inputs are
        relative to."""
        relative = [ARCHIVE_MEMBER.sub(r"\1", path) for path in inputs if not os.path.isabs(path)]
        for folder in sorted(self.folders, key=len, reverse=True):
            if relative and all(os.path.exists(os.path.join(folder, path)) for path in relative):
                return folder
        return self.build_dir

    def sources_of(self, path):
        """The sources an input was compiled from, where it is an object of
        the build: an object file, a member of a static library the build
        made (a member is named by its file name alone, so every object of
        that name is taken when the library's own folder has none), or a
        version resource the build compiled from its .rc file. Empty for
        anything else."""
        if path in self.objects:
            return [self.objects[path]]
        member = ARCHIVE_MEMBER.match(path)
        if not member or not within(member.group(1), self.build_dir):
            return []
        archive, name = member.groups()
        if name.endswith(".rc.res"):
            # CMakeFiles/TARGET.dir/X.rc.res from X.rc in the target's folder
            # of the source tree, or of the build tree when the build wrote it.
            folder = os.path.dirname(archive)
            while os.path.basename(folder) != "CMakeFiles" and folder != self.build_dir:
                folder = os.path.dirname(folder)
            binary_folder = os.path.dirname(folder)
            source_folder = os.path.join(self.source_dir, os.path.relpath(binary_folder, self.build_dir))
            rc = name[:-len(".res")]
            return [path for path in (os.path.join(source_folder, rc), os.path.join(binary_folder, rc))
                    if os.path.exists(path)]
        if os.path.basename(archive) == "objects.a":  # the objects of one target, on Windows
            target_folder = os.path.dirname(archive) + os.sep
        else:
            library = re.sub(r"^lib(.*)\.a$", r"\1", os.path.basename(archive))
            target_folder = os.path.join(os.path.dirname(archive), "CMakeFiles", library + ".dir") + os.sep
        named = [obj for obj in self.objects if os.path.basename(obj) == name]
        inside = [obj for obj in named if obj.startswith(target_folder)]
        return [self.objects[obj] for obj in (inside or named)]

    def object_of(self, path):
        """The object file of a project input, for its headers."""
        if path in self.objects:
            return path
        member = ARCHIVE_MEMBER.match(path)
        if member:
            named = [obj for obj in self.objects if os.path.basename(obj) == member.group(2)
                     and self.objects[obj] in self.sources_of(path)]
            return named[0] if named else None
        return None

    def unknown_headers(self, obj):
        """The headers the object includes that lie neither in the project's
        tree nor in a folder of KNOWN_HEADERS."""
        try:
            with open(obj + ".d") as file:
                text = file.read()
        except OSError:
            return {"(no dependency file %s.d)" % obj}
        words = text.replace("\\\n", " ").split(":", 1)[-1].split()
        unknown = set()
        for word in words:
            header = os.path.realpath(os.path.join(self.build_dir, word))
            if self.own_source(header) or any(re.search(pattern, header) for pattern in KNOWN_HEADERS):
                continue
            unknown.add(header)
        return unknown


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


def components_of(map_path, build):
    """The components the file holds, and what no rule knows."""
    sections = [(name, source) for name, size, source in input_sections(map_path)
                if size and not re.search(LINKER_MADE, source)]
    folder = build.link_folder({source for _, source in sections})
    found, unknown, checked, headers = set(), set(), set(), {}
    for name, source in sections:
        path = source if os.path.isabs(source) else os.path.normpath(os.path.join(folder, source))
        sources = build.sources_of(path)
        if sources and all(build.own_source(source) for source in sources):
            obj = build.object_of(path)
            if obj is not None and obj not in checked:
                checked.add(obj)
                for header in build.unknown_headers(obj):
                    headers.setdefault(header, source)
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
    unknown |= {"code of %s, which %s includes" % (header, source) for header, source in headers.items()}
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
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    build = Build(sys.argv[1], sys.argv[2])
    table, headings = notices_table(sys.argv[3])
    status = 0
    for map_path in sys.argv[4:]:
        # A shared object by its SONAME: libwvcs850.so.1.0.0 as libwvcs850.so.1.
        shipped = re.sub(r"(\.so\.\d+)(\.\d+)*$", r"\1", os.path.basename(map_path)[:-len(".map")])
        found, unknown = components_of(map_path, build)
        failed = bool(unknown)
        for source in sorted(unknown):
            print("error: %s holds %s, which no notice rule knows" % (shipped, source))
        named = table.get(shipped)
        if named is None:
            print("error: the notices do not say what %s holds" % shipped)
            status = 1
            continue
        for component in sorted(found - named):
            print("error: %s holds %s, which its line in the notices does not name" % (shipped, component))
            failed = True
        for component in sorted(named - found):
            print("error: the notices name %s for %s, which its link map does not show" % (component, shipped))
            failed = True
        for component in sorted(named - headings):
            print("error: the notices have no section '== %s ==' for %s" % (component, shipped))
            failed = True
        if failed:
            status = 1
        else:
            print("%s: %s" % (shipped, "; ".join(sorted(found))))
    sys.exit(status)


if __name__ == "__main__":
    main()
