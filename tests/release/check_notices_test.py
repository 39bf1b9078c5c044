#!/usr/bin/env python3
"""check_notices.py on small programs linked here: a project of one source
file, its build folder with compile_commands.json, and code from outside the
project put into the program in the ways a library can slip in. Each row
links the program, runs the check and compares its verdict.

    check_notices_test.py CHECK_NOTICES.py
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = None
# Every plain C program on Linux holds these.
STARTUP = "GNU C Library start-up code; libgcc"


class Project:
    """A scratch project: SOURCE/ with the program's sources, SOURCE/build
    the build folder, ELSEWHERE/ a folder outside the project."""

    def __init__(self, root):
        self.source = os.path.join(root, "project")
        self.build = os.path.join(self.source, "build")
        self.elsewhere = os.path.join(root, "elsewhere")
        for folder in (self.build, self.elsewhere):
            os.makedirs(folder)
        self.commands = []

    def write(self, path, text):
        with open(path, "w") as file:
            file.write(text)
        return path

    def compile(self, source, output, listed=True):
        """SOURCE compiled in the build folder to OUTPUT (with OUTPUT.d, as CMake),
        listed in compile_commands.json unless told otherwise."""
        command = ["cc", "-MD", "-MF", output + ".d", "-I", self.elsewhere, "-c", source, "-o", output]
        subprocess.run(command, cwd=self.build, check=True)
        if listed:
            self.commands.append({"directory": self.build, "file": source, "command": " ".join(command)})

    def archive(self, name, objects):
        subprocess.run(["ar", "rcs", name] + objects, cwd=self.build, check=True)

    def link(self, inputs):
        """prog from the inputs, with its map; compile_commands.json written."""
        subprocess.run(["cc"] + inputs + ["-Wl,-Map=prog.map", "-o", "prog"], cwd=self.build, check=True)
        self.write(os.path.join(self.build, "compile_commands.json"), json.dumps(self.commands))

    def check(self, table_line):
        notices = self.write(os.path.join(self.build, "NOTICES"),
                             "Which file holds what\n\n  prog  %s\n\n== libgcc ==\n\n"
                             "== GNU C Library start-up code ==\n" % table_line)
        result = subprocess.run([sys.executable, CHECK, self.source, self.build, notices,
                                 os.path.join(self.build, "prog.map")], capture_output=True, text=True)
        return result.returncode, result.stdout + result.stderr


class NoticesCheck(unittest.TestCase):
    def run_row(self, build, table_line=STARTUP):
        with tempfile.TemporaryDirectory() as root:
            project = Project(root)
            main = project.write(os.path.join(project.source, "main.c"),
                                 "int extra(void);\nint main(void) { return extra(); }\n")
            project.compile(main, "main.c.o")
            inputs = build(project)
            project.link(["main.c.o"] + inputs)
            return project.check(table_line)

    def test_rows(self):
        def library_of_the_build(folder_of):
            # A static library built as the project's own are, from a file in
            # the folder named.
            def build(project):
                source = project.write(os.path.join(folder_of(project), "extra.c"), "int extra(void) { return 0; }\n")
                os.makedirs(os.path.join(project.build, "CMakeFiles", "extra.dir"))
                project.compile(source, "CMakeFiles/extra.dir/extra.c.o")
                project.archive("libextra.a", ["CMakeFiles/extra.dir/extra.c.o"])
                return ["libextra.a"]
            return build

        own_library = library_of_the_build(lambda project: project.source)
        library_from_elsewhere = library_of_the_build(lambda project: project.elsewhere)

        def prebuilt_library(project):
            # An archive copied into the build tree: no compile command made it.
            source = project.write(os.path.join(project.source, "extra.c"), "int extra(void) { return 0; }\n")
            project.compile(source, "extra.o", listed=False)
            project.archive("libvendor.a", ["extra.o"])
            return ["libvendor.a"]

        def library_outside_the_build(project):
            source = project.write(os.path.join(project.elsewhere, "extra.c"), "int extra(void) { return 0; }\n")
            subprocess.run(["cc", "-c", source, "-o", os.path.join(project.elsewhere, "extra.o")], check=True)
            subprocess.run(["ar", "rcs", os.path.join(project.elsewhere, "libextra.a"),
                            os.path.join(project.elsewhere, "extra.o")], check=True)
            return [os.path.join(project.elsewhere, "libextra.a")]

        def header_only_library(project):
            # The project's own object, with code from a header of a library
            # that no rule knows.
            project.write(os.path.join(project.elsewhere, "inline_library.h"),
                          "static inline int inline_extra(void) { return 0; }\n")
            source = project.write(os.path.join(project.source, "extra.c"),
                                   '#include "inline_library.h"\nint extra(void) { return inline_extra(); }\n')
            project.compile(source, "extra.c.o")
            return ["extra.c.o"]

        rows = [
            ("the project's own library", own_library, STARTUP, 0, "prog: " + STARTUP),
            ("a library of the build from sources elsewhere", library_from_elsewhere, STARTUP, 1,
             "prog holds libextra.a(extra.c.o), which no notice rule knows"),
            ("an archive no compile command made", prebuilt_library, STARTUP, 1,
             "prog holds libvendor.a(extra.o), which no notice rule knows"),
            ("a static library outside the build", library_outside_the_build, STARTUP, 1,
             "libextra.a(extra.o), which no notice rule knows"),
            ("a header-only library", header_only_library, STARTUP, 1,
             "inline_library.h, which extra.c.o includes, which no notice rule knows"),
            ("a component the table leaves out", own_library, "GNU C Library start-up code", 1,
             "prog holds libgcc, which its line in the notices does not name"),
            ("a component the table names but the file lacks", own_library, STARTUP + "; libstdc++", 1,
             "the notices name libstdc++ for prog, which its link map does not show"),
        ]
        for name, build, table_line, expected_status, expected_text in rows:
            with self.subTest(name):
                status, output = self.run_row(build, table_line)
                self.assertEqual(status, expected_status, output)
                self.assertIn(expected_text, output)


if __name__ == "__main__":
    CHECK = sys.argv.pop(1)
    unittest.main()
