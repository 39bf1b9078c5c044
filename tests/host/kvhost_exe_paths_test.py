#!/usr/bin/env python3
"""kvhost.exe under wine with names that the ANSI code page cannot hold,
and with port names that no port can have.

Each kind of path the tool takes (the module, a script, a capture file, the
folder the tool itself lies in) is given with a name in Latin-1, one outside
Latin-1 and one in CJK characters: the tool runs with each, and when the
file is missing its message names the path as it was given. A COM number
outside 1 to 255 is a bad command line.

    kvhost_exe_paths_test.py --wine WINE --tool KVHOST_EXE
"""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

WINE = TOOL = None
RUN_TIMEOUT = 60  # seconds for one run, wine's start included
NAMES = {
    "latin1": "Überwachung-äß",
    "beyond_latin1": "Kamera-Łódź",
    "cjk": "監視カメラ",
}
PAN_RIGHT = b"\x02AD01;GC7:9028C40\x03"


def run(arguments, cwd, tool=None, environment=None):
    try:
        done = subprocess.run([WINE, tool or TOOL] + arguments, cwd=cwd, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=RUN_TIMEOUT, env=environment)
    except subprocess.TimeoutExpired:
        return None, "", "timed out"
    return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")


class KvhostExePaths(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kvhost_exe_paths_")
        self.addCleanup(shutil.rmtree, self.folder)
        self.module = os.path.join(os.path.dirname(TOOL), "wvcs850.dll")

    def place(self, name, data):
        with open(os.path.join(self.folder, name), "wb") as file:
            file.write(data)

    def own_folder(self, name, with_module):
        folder = os.path.join(self.folder, name)
        os.mkdir(folder)
        shutil.copy(TOOL, folder)
        if with_module:
            shutil.copy(self.module, folder)
        return os.path.join(folder, "kvhost.exe")

    def rows(self, name):
        """(what, arguments, tool, exit code, what standard output or error must hold)."""
        with open(self.module, "rb") as file:
            self.place(name + ".dll", file.read())
        self.place(name + ".txt", b"stop\n")
        self.place(name + ".bin", PAN_RIGHT)
        return [
            ("module", ["--module", name + ".dll", "info"], None, 0, "module      %s.dll" % name),
            ("missing module", ["--module", "fehlt-%s.dll" % name, "info"], None, 1,
             "cannot load the module fehlt-%s.dll: " % name),
            ("script", ["run", name + ".txt"], None, 0, "> stop"),
            ("missing script", ["run", "fehlt-%s.txt" % name], None, 1,
             "cannot read the script fehlt-%s.txt: " % name),
            ("capture", ["monitor", name + ".bin"], None, 0, "camera 01: pan right step 4"),
            ("missing capture", ["monitor", "fehlt-%s.bin" % name], None, 1, "cannot open fehlt-%s.bin: " % name),
            ("own folder", ["info"], self.own_folder(name, True), 0, "\\%s\\wvcs850.dll" % name),
            ("own folder without the module", ["info"], self.own_folder(name + "-leer", False), 1,
             "no module found: looked for "),
        ]

    def again_with_wines_errors(self, arguments, tool):
        """What a second run says with wine's own errors shown, for a run that ended otherwise than it should."""
        environment = dict(os.environ, WINEDEBUG="err+all,warn+seh")
        status, out, err = run(arguments, self.folder, tool, environment)
        return "\n(run again with WINEDEBUG=%s: exit %s)\n%s%s" % (environment["WINEDEBUG"], status, out, err)

    def test_every_path_runs_and_each_error_names_it_as_given(self):
        cases = [(label, row) for label, name in NAMES.items() for row in self.rows(name)]
        # One wine start each, several at once.
        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
            results = list(pool.map(lambda case: run(case[1][1], self.folder, case[1][2]), cases))
        for (label, (what, arguments, tool, code, expected)), (status, out, err) in zip(cases, results):
            with self.subTest(name=label, what=what):
                if status != code:
                    self.fail("exit %s, not %s: %s%s%s" % (status, code, out, err,
                                                          self.again_with_wines_errors(arguments, tool)))
                shown = out if code == 0 else err
                self.assertIn(expected, shown.replace("\r\n", "\n"))
                if tool is not None and code != 0:
                    # The place looked at, in the folder as it is named.
                    self.assertIn("\\%s\\wvcs850.dll" % os.path.basename(os.path.dirname(tool)), err)
                self.assertNotIn("\ufffd", out + err, "a name was mangled")


    def test_a_com_number_outside_1_to_255_is_a_bad_command_line(self):
        rows = [
            # port, exit code, what standard error must say
            ("COM0", 2, "--port: COM0 is no port: Windows numbers its COM ports from 1 to 255"),
            ("COM256", 2, "--port: COM256 is no port"),
            ("\\\\.\\COM0", 2, "--port: \\\\.\\COM0 is no port"),
            ("com99999999999", 2, "--port: com99999999999 is no port"),
            ("COM255", 1, "cannot open COM255: "),  # in range, but not there
        ]
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(rows)) as pool:
            results = list(pool.map(lambda row: run(["--port", row[0], "demo"], self.folder), rows))
        for (port, code, message), (status, out, err) in zip(rows, results):
            with self.subTest(port=port):
                self.assertEqual(status, code, out + err)
                self.assertIn(message, err)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--tool", required=True)
    options, rest = parser.parse_known_args()
    WINE, TOOL = options.wine, options.tool
    if "WINEPREFIX" not in os.environ:
        sys.exit("WINEPREFIX must name the test's own wine prefix")
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
