#!/usr/bin/env python3
"""kvhost.exe under wine on a COM port that is a pty of this test's own.

Scripts, monitor, ports, the line's settings, and serve: the panel answers
a page over loopback HTTP and what it is asked arrives on the COM port.

The test opens a pty and links $WINEPREFIX/dosdevices/comN to its slave, so
that what `kvhost.exe --port COMN` writes arrives at the master here, and the
settings the program makes with SetCommState show in the slave's termios.
Every read has a deadline; a program that outlives its time is killed.

    kvhost_exe_test.py --wine WINE --tool KVHOST_EXE --version VERSION
"""
import argparse
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest
import urllib.error
import urllib.request

WINE = TOOL = VERSION = None
RUN_TIMEOUT = 30  # seconds for one run of the program, wine's start included
INTERVAL = 0.5    # the module's refresh interval
TOLERANCE = 0.03  # for each refresh gap, as the native cadence test allows


def frame(address, data):
    return b"\x02AD" + address.encode() + b";GC7:" + data.encode() + b"\x03"


PAN_RIGHT = frame("01", "9028C40")
PAN_STOP = frame("01", "9028100")
LINE_BYTES_PER_SECOND = 960  # 9600 baud, 10 bits a byte
FRAME_TIME = 18 / LINE_BYTES_PER_SECOND
READER_BUCKET_BYTES = 2.0
PAN_RIGHT_FAST = frame("01", "9028C80")  # speed 3000: step 8
# The panel on loopback, never through a proxy named in the environment.
HTTP = urllib.request.build_opener(urllib.request.ProxyHandler({}))


class ComPort:
    """COMn in the wine prefix, leading to a pty whose master is read here."""

    def __init__(self, number):
        self.name = "COM%d" % number
        self.master, self.slave = os.openpty()
        os.set_blocking(self.master, False)
        self.link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "com%d" % number)
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.symlink(os.ttyname(self.slave), self.link)

    def close(self):
        if self.link is None:
            return
        os.remove(self.link)
        os.close(self.master)
        os.close(self.slave)
        self.link = None

    def read_frames(self, until, timeout):
        """Whole frames with the time each came, until one equals `until`,
        the time is up, or (until None) the line stays quiet a while."""
        frames, pending = [], b""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.master], [], [], min(1.0, max(0, deadline - time.monotonic())))
            if not ready:
                if until is None and frames:
                    break
                continue
            try:
                pending += os.read(self.master, 4096)
            except BlockingIOError:
                continue
            while len(pending) >= 18:
                frames.append((pending[:18], time.monotonic()))
                pending = pending[18:]
            if until is not None and frames and frames[-1][0] == until:
                break
        return frames, pending


class SlowReader(threading.Thread):
    """The far end of the line: takes what a 9600 baud line would have
    carried by now and no more, byte by byte as a wire brings them (a bucket
    of two bytes), and notes when each frame was whole. Runs until stopped."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.port, self.bytes, self.frames = port, b"", []
        self.quit = threading.Event()

    def run(self):
        allowance, last = READER_BUCKET_BYTES, time.monotonic()
        while not self.quit.is_set():
            now = time.monotonic()
            allowance, last = min(READER_BUCKET_BYTES, allowance + LINE_BYTES_PER_SECOND * (now - last)), now
            if allowance < 1:
                time.sleep(0.001)
                continue
            ready, _, _ = select.select([self.port.master], [], [], 0.001)
            if not ready:
                continue
            try:
                chunk = os.read(self.port.master, int(allowance))
            except BlockingIOError:
                continue
            allowance -= len(chunk)
            self.bytes += chunk
            arrived = time.monotonic()
            while len(self.bytes) >= 18 * (len(self.frames) + 1):
                at = 18 * len(self.frames)
                self.frames.append((self.bytes[at:at + 18], arrived))

    def stop_when_quiet(self, quiet=0.5, timeout=RUN_TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            seen = len(self.bytes)
            time.sleep(quiet)
            if len(self.bytes) == seen:
                break
        self.quit.set()
        self.join()


def start(arguments, cwd=None, tool=None, stdin=subprocess.DEVNULL):
    return subprocess.Popen([WINE, tool or TOOL] + arguments, cwd=cwd, stdin=stdin,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def finish(process):
    try:
        out, err = process.communicate(timeout=RUN_TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
    return process.returncode, out.decode(errors="replace"), err.decode(errors="replace")


def run(arguments, cwd=None, tool=None):
    return finish(start(arguments, cwd, tool))


def read_panel_address(process):
    """The address serve prints, or None when it did not within the time."""
    deadline = time.monotonic() + RUN_TIMEOUT
    while time.monotonic() < deadline:
        ready, _, _ = select.select([process.stdout], [], [], 1.0)
        if not ready:
            continue
        line = process.stdout.readline().decode(errors="replace")
        if not line:
            return None
        if line.startswith("panel: "):
            return line[len("panel: "):].strip()
    return None


def post(url, token, body):
    headers = {"Content-Type": "application/json"}
    if token:
        headers["X-Kvhost-Token"] = token
    request = urllib.request.Request(url, data=json.dumps(body).encode(), headers=headers, method="POST")
    with HTTP.open(request, timeout=RUN_TIMEOUT) as answer:
        return json.loads(answer.read())


class KvhostExeOnAComPort(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kvhost_exe_")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def script(self, text):
        path = os.path.join(self.folder, "script.txt")
        with open(path, "w") as file:
            file.write(text)
        return "script.txt"

    def port(self, number):
        port = ComPort(number)
        self.addCleanup(port.close)
        return port

    def test_a_pan_its_refreshes_and_the_stop_arrive_exactly_at_their_times_on_com7_and_com12(self):
        for number in (7, 12):  # COM10 and above open only as \\.\COMn
            with self.subTest(port=number):
                port = self.port(number)
                tool = start(["--port", port.name, "run", self.script("move 300 0 0\nwait 2200\nstop\n")],
                             cwd=self.folder)
                frames, rest = port.read_frames(PAN_STOP, RUN_TIMEOUT)
                status, out, err = finish(tool)
                self.assertEqual(status, 0, err)
                self.assertEqual(rest, b"")
                # The move, four refreshes in 2.2 s, the stop; nothing else.
                self.assertEqual([data for data, _ in frames], [PAN_RIGHT] * 5 + [PAN_STOP], out)
                times = [at for _, at in frames]
                for i in range(2, 5):
                    self.assertAlmostEqual(times[i] - times[i - 1], INTERVAL, delta=TOLERANCE,
                                           msg="refresh %d" % i)
                self.assertIn("(refresh)", out)

    def test_the_line_is_set_as_the_capability_text_asks(self):
        port = self.port(7)
        tool = start(["--port", port.name, "run", self.script("move 300 0 0\n")], cwd=self.folder)
        frames, _ = port.read_frames(PAN_STOP, RUN_TIMEOUT)
        status, _, err = finish(tool)
        self.assertEqual(status, 0, err)
        iflag, oflag, cflag, lflag, ispeed, ospeed, _ = termios.tcgetattr(port.slave)
        self.assertEqual((ispeed, ospeed), (termios.B9600, termios.B9600))
        self.assertEqual(cflag & termios.CSIZE, termios.CS8)
        self.assertEqual(cflag & (termios.PARENB | termios.CSTOPB | termios.CRTSCTS), 0)
        self.assertEqual(lflag & (termios.ICANON | termios.ECHO | termios.ISIG), 0, "raw")
        self.assertEqual(oflag & termios.OPOST, 0, "raw")
        self.assertEqual(iflag & (termios.IXON | termios.IXOFF), 0, "no flow control")

    def test_a_script_that_ends_while_panning_leaves_the_stop_on_the_line(self):
        port = self.port(7)
        tool = start(["--port", port.name, "run", self.script("move 300 0 0\nwait 700\n")], cwd=self.folder)
        frames, _ = port.read_frames(PAN_STOP, RUN_TIMEOUT)
        status, out, err = finish(tool)
        self.assertEqual(status, 0, err)
        self.assertEqual([data for data, _ in frames], [PAN_RIGHT, PAN_RIGHT, PAN_STOP])
        self.assertIn("camera 01: pan/tilt stop  (stop on exit)", out)

    def test_ctrl_c_stops_the_moving_camera_and_exits_130(self):
        port = self.port(7)
        tool = start(["--port", port.name, "run", self.script("move 300 0 0\nwait 20000\n")], cwd=self.folder)
        frames, _ = port.read_frames(PAN_RIGHT, RUN_TIMEOUT)
        self.assertEqual([data for data, _ in frames], [PAN_RIGHT])
        # wine hands SIGINT to the console control handler as Ctrl-C.
        tool.send_signal(signal.SIGINT)
        frames, _ = port.read_frames(PAN_STOP, RUN_TIMEOUT)
        status, out, err = finish(tool)
        self.assertEqual([data for data, _ in frames], [PAN_STOP])
        self.assertEqual(status, 130, err)
        self.assertIn("(stop on exit)", out)

    def test_a_stop_while_run_waits_on_an_open_pipe_reaches_the_line_and_exits_130(self):
        port = self.port(7)
        tool = start(["--port", port.name, "run", "-"], cwd=self.folder, stdin=subprocess.PIPE)
        try:
            tool.stdin.write(b"move 300 0 0\n")
            tool.stdin.flush()
            frames, _ = port.read_frames(PAN_RIGHT, RUN_TIMEOUT)
            self.assertEqual([data for data, _ in frames], [PAN_RIGHT])
            # The script waits for its next line, the pipe open; Ctrl-C comes.
            tool.send_signal(signal.SIGINT)
            frames, _ = port.read_frames(PAN_STOP, 10)
            self.assertEqual([data for data, _ in frames][-1:], [PAN_STOP])
            try:
                status = tool.wait(timeout=10)
            except subprocess.TimeoutExpired:
                status = None
            self.assertEqual(status, 130, "still running with its standard input open")
            status, out, err = finish(tool)
            self.assertIn("(stop on exit)", out)
        finally:
            if tool.poll() is None:
                tool.kill()
                finish(tool)

    def test_a_line_that_fails_mid_run_ends_it_with_exit_1(self):
        port = self.port(7)
        tool = start(["--port", port.name, "run", self.script("move 300 0 0\nwait 20000\n")], cwd=self.folder)
        frames, _ = port.read_frames(PAN_RIGHT, RUN_TIMEOUT)
        self.assertEqual([data for data, _ in frames], [PAN_RIGHT])
        # As an adapter pulled out: the pty goes away and the next write fails.
        port.close()
        started = time.monotonic()
        status, out, err = finish(tool)
        self.assertEqual(status, 1, out + err)
        self.assertIn("writing to COM7 failed", err)
        self.assertLess(time.monotonic() - started, 10, "the run went on after the line failed")

    def test_thirty_panning_cameras_share_the_port_and_a_stop_overtakes_their_refreshes(self):
        cameras = 30
        port = self.port(7)
        reader = SlowReader(port)
        reader.start()
        arguments = ["--port", port.name, "run", "-"]
        for camera in range(1, cameras + 1):
            arguments += ["--address", str(camera)]
        tool = start(arguments, cwd=self.folder, stdin=subprocess.PIPE)
        tool.stdin.write("".join("@%d move 300 0 0\n" % camera for camera in range(1, cameras + 1)).encode())
        tool.stdin.flush()
        last_move = frame("%02d" % cameras, "9028C40")
        deadline = time.monotonic() + RUN_TIMEOUT
        while last_move not in [data for data, _ in reader.frames] and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(2)  # the line full of refreshes
        commanded = time.monotonic()
        tool.stdin.write(b"@1 stop\n")
        tool.stdin.flush()
        time.sleep(1)
        end_of_motion = time.monotonic()
        status, out, err = finish(tool)  # closes standard input: the end of the script
        reader.stop_when_quiet()
        self.assertEqual(status, 0, err)

        self.assertEqual(len(reader.bytes) % 18, 0, "a frame was cut")
        pans = {frame("%02d" % camera, "9028C40"): camera for camera in range(1, cameras + 1)}
        stops = {frame("%02d" % camera, "9028100"): camera for camera in range(1, cameras + 1)}
        for data, _ in reader.frames:
            self.assertTrue(data in pans or data in stops, data)
        # The stop of camera 1 overtakes the waiting refreshes; no refresh of
        # camera 1 follows it.
        stop_at = next(i for i, (data, _) in enumerate(reader.frames) if data == PAN_STOP)
        latency = reader.frames[stop_at][1] - commanded
        print("stop latency with %d cameras moving: %.1f ms" % (cameras, latency * 1000), file=sys.stderr)
        self.assertLessEqual(latency, 0.1)
        self.assertNotIn(PAN_RIGHT, [data for data, _ in reader.frames[stop_at:]])
        # Each camera gets its motion again within 2.5 s until it is
        # stopped, and its last frame is its stop.
        for camera in range(1, cameras + 1):
            pan = frame("%02d" % camera, "9028C40")
            until = reader.frames[stop_at][1] if camera == 1 else end_of_motion
            times = [at for data, at in reader.frames if data == pan and at <= until] + [until]
            gaps = [later - earlier for earlier, later in zip(times, times[1:])]
            self.assertLessEqual(max(gaps), 2.5, "camera %d" % camera)
            own = [data for data, _ in reader.frames if data[3:5] == b"%02d" % camera]
            self.assertEqual(own[-1], frame("%02d" % camera, "9028100"), "camera %d" % camera)
        # The log shows the frames in the order they arrived, stamped when the
        # line took them: within a frame time of the arrivals.
        logged = [line for line in out.splitlines() if line[11:19] == "02 41 44"]
        self.assertEqual(len(logged), len(reader.frames), out)
        offsets = []
        for line, (data, at) in zip(logged, reader.frames):
            self.assertIn(data[1:17].decode(), line)
            offsets.append(at - float(line[1:9]))
        median = sorted(offsets)[len(offsets) // 2]
        for line, offset in zip(logged, offsets):
            self.assertAlmostEqual(offset, median, delta=FRAME_TIME, msg=line)
        self.assertTrue(err.startswith("kvhost: line full: 30 cameras moving need 60 frames/s, 9600 baud carries 53;"
                                       " each is refreshed every 0.6 s"), err)

    def test_a_standard_output_nobody_reads_holds_neither_the_port_nor_ctrl_c(self):
        cameras = 20
        port = self.port(7)
        reader = SlowReader(port)
        reader.start()
        self.addCleanup(reader.stop_when_quiet, 0.1, 1)
        # The moves, then far more notes than the pipe holds, at once.
        script = "".join("@%d move 300 0 0\n" % camera for camera in range(1, cameras + 1))
        script += "wait 0\n" * 40000 + "wait 60000\n"
        arguments = ["--port", port.name, "run", self.script(script)]
        for camera in range(1, cameras + 1):
            arguments += ["--address", str(camera)]
        tool = start(arguments, cwd=self.folder)  # its standard output is never read
        try:
            last_move = frame("%02d" % cameras, "9028C40")
            deadline = time.monotonic() + RUN_TIMEOUT
            while last_move not in [data for data, _ in reader.frames] and time.monotonic() < deadline:
                time.sleep(0.05)
            time.sleep(1)
            before = len(reader.frames)
            time.sleep(2)
            # Twenty cameras refreshed every half second: 40 frames a second.
            self.assertGreaterEqual(len(reader.frames) - before, 72, "frames in two seconds")
            tool.send_signal(signal.SIGINT)
            signalled = time.monotonic()
            stops = {frame("%02d" % camera, "9028100") for camera in range(1, cameras + 1)}
            while time.monotonic() < signalled + 5 and tool.poll() is None:
                time.sleep(0.05)
            ended = tool.poll()
            on_line = {data for data, _ in reader.frames}
            self.assertEqual(sorted(stops - on_line), [], "stops not on COM7")
            self.assertIsNotNone(ended, "still running 5 s after Ctrl-C")
            self.assertEqual(ended, 130)
        finally:
            if tool.poll() is None:
                tool.kill()
            finish(tool)

    def test_a_reader_that_goes_away_ends_the_run_quietly(self):
        tool = start(["demo"], cwd=self.folder)  # as `kvhost.exe demo | head -1`
        try:
            self.assertTrue(tool.stdout.readline())
            tool.stdout.close()
            started = time.monotonic()
            status = tool.wait(timeout=RUN_TIMEOUT)
            err = tool.stderr.read().decode(errors="replace")
            self.assertEqual(status, 1, err)
            self.assertLess(time.monotonic() - started, 5, "the demo ran on after its reader had gone")
            self.assertNotIn("kvhost:", err)
        finally:
            if tool.poll() is None:
                tool.kill()
            tool.communicate()

    def test_serve_answers_the_page_and_drives_the_com_port(self):
        port = self.port(7)
        tool = start(["--port", port.name, "serve", "--listen", "127.0.0.1:0"], cwd=self.folder)
        try:
            address = read_panel_address(tool)
            self.assertIsNotNone(address, "kvhost.exe serve printed no panel address")
            origin, token = address.split("/#token=")
            with HTTP.open(origin + "/", timeout=RUN_TIMEOUT) as page:
                self.assertEqual(page.status, 200)
                self.assertIn(b"kvhost camera panel", page.read())
            with self.assertRaises(urllib.error.HTTPError) as refused:
                post(origin + "/api/move", None, {"address": 1, "pan": 300, "tilt": 0, "zoom": 0})
            self.assertEqual(refused.exception.code, 403)
            post(origin + "/api/move", token, {"address": 1, "pan": 3000, "tilt": 0, "zoom": 0})
            frames, _ = port.read_frames(PAN_RIGHT_FAST, RUN_TIMEOUT)
            self.assertEqual([data for data, _ in frames], [PAN_RIGHT_FAST])
            post(origin + "/api/stop", token, {})
            frames, _ = port.read_frames(PAN_STOP, RUN_TIMEOUT)
            self.assertEqual([data for data, _ in frames][-1:], [PAN_STOP])
            tool.send_signal(signal.SIGINT)
            status, out, err = finish(tool)
            self.assertEqual(status, 130, err)
            self.assertIn("camera 01: pan right step 8", out)
        finally:
            if tool.poll() is None:
                tool.kill()
                finish(tool)

    def test_errors_name_what_was_wrong(self):
        bad_line = self.script("stop\nmove 1 2\n")
        rows = [
            # arguments, exit code, what stderr must say
            (["--port", "COM9", "demo"], 1, "cannot open COM9"),
            (["run", bad_line], 1, "script.txt: line 2: expected 'move PAN TILT ZOOM', got 'move 1 2'"),
            (["--pty", "demo"], 2, "--port COMn"),
            (["--module", "nowhere.dll", "info"], 1, "cannot load the module nowhere.dll"),
        ]
        for arguments, code, message in rows:
            with self.subTest(arguments=arguments):
                status, _, err = run(arguments, cwd=self.folder)
                self.assertEqual(status, code, err)
                self.assertIn(message, err)

    def test_ports_lists_the_com_ports_present(self):
        self.port(7)
        self.port(12)
        status, out, err = run(["ports"], cwd=self.folder)
        self.assertEqual(status, 0, err)
        names = [line.split()[0] for line in out.splitlines() if line.strip()]
        self.assertIn("COM7", names)
        self.assertIn("COM12", names)
        self.assertNotIn("COM9", names)

    def test_monitor_decodes_a_capture_file_and_a_com_port(self):
        with open(os.path.join(self.folder, "capture.bin"), "wb") as file:
            file.write(b"xx" + PAN_RIGHT + PAN_STOP[:5])
        status, out, err = run(["monitor", "capture.bin"], cwd=self.folder)
        self.assertEqual(status, 0, err)
        self.assertIn("skipped 2 byte(s) before a start byte", out)
        self.assertIn("camera 01: pan right step 4", out)
        self.assertIn("stream ended after 5 bytes of a frame", out)

        port = self.port(7)
        tool = start(["monitor", port.name], cwd=self.folder)
        try:
            line = b""
            deadline = time.monotonic() + RUN_TIMEOUT
            # Written until the program has opened the port and shows a frame.
            while b"pan/tilt stop" not in line and time.monotonic() < deadline:
                os.write(port.master, PAN_STOP)
                ready, _, _ = select.select([tool.stdout], [], [], 0.5)
                if ready:
                    line += os.read(tool.stdout.fileno(), 4096)
            self.assertIn(b"camera 01: pan/tilt stop", line)
        finally:
            tool.kill()
            finish(tool)

    def test_the_module_beside_the_program_is_found_from_another_folder(self):
        # What a user copies to a PC: the two files, in a folder of their own.
        pc = os.path.join(self.folder, "pc")
        os.mkdir(pc)
        shutil.copy(TOOL, pc)
        shutil.copy(os.path.join(os.path.dirname(TOOL), "wvcs850.dll"), pc)
        elsewhere = os.path.join(self.folder, "elsewhere")
        os.mkdir(elsewhere)
        status, out, err = run(["info"], cwd=elsewhere, tool=os.path.join(pc, "kvhost.exe"))
        self.assertEqual(status, 0, err)
        self.assertIn("Panasonic WV-CS850", out)
        module_line = next(line for line in out.splitlines() if line.startswith("module"))
        self.assertTrue(module_line.rstrip().lower().endswith("\\pc\\wvcs850.dll"), module_line)
        self.assertIn("\nversion     %s.0, from the file's version resource\n" % VERSION, out.replace("\r\n", "\n"))

    def test_through_the_checking_module_a_run_gets_the_same_frames_and_no_finding(self):
        # A copy of the two modules beside the test's own folder, as an
        # integrator switches the checking file in.
        for name in ("wvcs850.dll", "wvcs850-check.dll"):
            shutil.copy(os.path.join(os.path.dirname(TOOL), name), self.folder)
        log = os.path.join(self.folder, "wvcs850-check.log")
        port = self.port(7)
        tool = start(["--module", "wvcs850-check.dll", "--port", port.name, "run",
                      self.script("move 300 0 0\nwait 700\n")], cwd=self.folder)
        frames, _ = port.read_frames(PAN_STOP, RUN_TIMEOUT)
        status, out, err = finish(tool)
        self.assertEqual(status, 0, err)
        self.assertEqual([data for data, _ in frames], [PAN_RIGHT, PAN_RIGHT, PAN_STOP])
        with open(log, errors="replace") as file:
            findings = file.read()
        self.assertIn("summary at unload", findings)
        self.assertNotRegex(findings, r"wvcs850-check: [a-z-]+ in ")

    def test_version_prints_the_tools_version(self):
        status, out, err = run(["--version"], cwd=self.folder)
        self.assertEqual(status, 0, err)
        self.assertEqual(out.replace("\r\n", "\n"), "kvhost %s\n" % VERSION)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--version", required=True)
    options, rest = parser.parse_known_args()
    WINE, TOOL, VERSION = options.wine, options.tool, options.version
    if "WINEPREFIX" not in os.environ:
        sys.exit("WINEPREFIX must name the test's own wine prefix")
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
