"""The program on the real Linux console: the distribution's kernel booted
under qemu-system-x86_64 (plain emulation) in VGA text mode, with a small
initramfs that loads code page 866's font and its Unicode map on tty1 and
runs the program there (console_cells: the program with a fixed seed,
reporting its cell model on a second serial port). Keys are typed through
the QEMU monitor's sendkey; the VGA text memory is read back with pmemsave
and must hold, byte for byte, the characters and attributes of the cell
model: after the opening, after one pass of the dialogue (10, 0.5, 100) and
after the zero amount.

usage: test_linux_console.py CONSOLE_CELLS WORK_DIR [SCREEN_DUMP] [--tamper N]

SCREEN_DUMP, where given, is the headless console's picture after the same
opening and pass, which the program's own cells on the console must equal
too. --tamper N changes the attribute of cell N in every expectation, to
show that the comparison fails.
"""

import argparse
import glob
import gzip
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
COLUMNS, ROWS = 80, 25
SCREEN_BYTES = COLUMNS * ROWS * 2
VGA_TEXT = 0xB8000
VGA_TEXT_BYTES = 32768

BOOT_SECONDS = 180  # from the start of the emulator to the first key wait
STEP_SECONDS = 60  # from a key to the next report
KERNEL_ARGS = ("nomodeset vga=normal console=ttyS0 consoleblank=0 loglevel=1 "
               "panic=-1 rdinit=/init")

# QEMU's key names for what the test types.
KEY_NAMES = {".": "dot", "-": "minus", "\r": "ret"}
PASS_ANSWERS = "10\r0.5\r100\r"
PASS_RESULT = "16.47"


class Failure(Exception):
    pass


STARTED = time.monotonic()


def log(text):
    print("linux-console: %5.1f s: %s" % (time.monotonic() - STARTED, text), flush=True)


# The machine's files.

def newest_kernel():
    kernels = glob.glob("/boot/vmlinuz-*")
    if not kernels:
        raise Failure("no kernel in /boot (Debian's linux-image-amd64)")

    def version(path):
        return [int(part) if part.isdigit() else part
                for part in re.split(r"[.-]", path.split("vmlinuz-", 1)[1])]

    return max(kernels, key=lambda path: [str(part).zfill(8) for part in version(path)])


def shared_libraries(program):
    """The libraries the program loads, and its dynamic loader."""
    out = subprocess.run(["ldd", program], capture_output=True, text=True)
    if out.returncode != 0:  # statically linked
        return []
    paths = []
    for line in out.stdout.splitlines():
        match = re.search(r"(?:=>\s*)?(/\S+)\s+\(0x", line)
        if match:
            paths.append(match.group(1))
    return paths


def install_file(root, source, target, mode=None):
    destination = os.path.join(root, target.lstrip("/"))
    os.makedirs(os.path.dirname(destination), exist_ok=True)
    shutil.copyfile(source, destination)  # follows links: the files themselves
    os.chmod(destination, mode if mode is not None else os.stat(source).st_mode & 0o777)


def install_program(root, program, target):
    install_file(root, program, target, 0o755)
    for library in shared_libraries(program):
        install_file(root, library, library)


def install_unzipped(root, source, target):
    destination = os.path.join(root, target.lstrip("/"))
    os.makedirs(os.path.dirname(destination), exist_ok=True)
    with gzip.open(source, "rb") as packed, open(destination, "wb") as out:
        shutil.copyfileobj(packed, out)


def find_first(paths, what):
    for path in paths:
        if os.path.exists(path):
            return path
    raise Failure("missing: %s (looked for %s)" % (what, ", ".join(paths)))


def build_initramfs(work, console_cells):
    root = os.path.join(work, "root")
    shutil.rmtree(root, ignore_errors=True)
    for folder in ("bin", "dev", "proc", "sys", "share", "tmp"):
        os.makedirs(os.path.join(root, folder))
    busybox = find_first(["/bin/busybox", "/usr/bin/busybox"], "busybox (busybox-static)")
    if shared_libraries(busybox):
        raise Failure("%s is not statically linked (busybox-static)" % busybox)
    install_file(root, busybox, "/bin/busybox", 0o755)
    for applet in ("sh", "mount", "dmesg", "setsid", "sleep", "echo", "cat"):
        os.symlink("busybox", os.path.join(root, "bin", applet))
    install_program(root, find_first(["/usr/bin/setfont", "/bin/setfont"], "setfont (kbd)"),
                    "/bin/setfont")
    install_unzipped(root, find_first(["/usr/share/consolefonts/cp866-8x16.psf.gz"],
                                      "console-data's cp866-8x16 font"), "/share/cp866-8x16.psf")
    install_unzipped(root, find_first(["/usr/share/consoletrans/cp866.sfm.gz"],
                                      "console-data's cp866.sfm map"), "/share/cp866.sfm")
    install_file(root, find_first(["/usr/share/terminfo/l/linux", "/lib/terminfo/l/linux"],
                                  "the terminfo entry of linux"), "/lib/terminfo/l/linux")
    install_program(root, console_cells, "/bin/console_cells")
    install_file(root, os.path.join(HERE, "init"), "/init", 0o755)

    image = os.path.join(work, "initramfs.cpio.gz")
    files = subprocess.run(["find", "."], cwd=root, capture_output=True, check=True).stdout
    archive = subprocess.run(["cpio", "--quiet", "-o", "-H", "newc", "-R", "0:0"], cwd=root,
                             input=files, capture_output=True, check=True).stdout
    with gzip.open(image, "wb", compresslevel=1) as out:
        out.write(archive)
    return image


# The machine.

class Machine:
    def __init__(self, work, kernel, initramfs):
        self.work = work
        self.console_log = os.path.join(work, "console.log")
        self.cells_log = os.path.join(work, "cells.log")
        self.monitor_path = os.path.join(work, "monitor.sock")
        for path in (self.console_log, self.cells_log, self.monitor_path):
            if os.path.exists(path):
                os.unlink(path)
        command = [
            "qemu-system-x86_64", "-machine", "pc", "-accel", "tcg", "-m", "256", "-smp", "1",
            "-nodefaults", "-vga", "std", "-display", "none", "-no-reboot",
            "-kernel", kernel, "-initrd", initramfs, "-append", KERNEL_ARGS,
            "-serial", "file:" + self.console_log, "-serial", "file:" + self.cells_log,
            "-qmp", "unix:%s,server=on,wait=off" % self.monitor_path,
        ]
        self.qemu = subprocess.Popen(command, stdin=subprocess.DEVNULL)
        self.monitor = None
        self.reports_read = 0
        deadline = time.monotonic() + 30
        while self.monitor is None:
            self.check_running()
            try:
                sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                sock.connect(self.monitor_path)
                self.monitor = sock
            except OSError:
                sock.close()
                if time.monotonic() > deadline:
                    raise Failure("the QEMU monitor did not open")
                time.sleep(0.05)
        self.monitor.settimeout(30)
        self.replies = b""
        self.reply()  # the greeting
        self.request({"execute": "qmp_capabilities"})

    def check_running(self):
        if self.qemu.poll() is not None:
            raise Failure("qemu-system-x86_64 ended with %d" % self.qemu.returncode)

    def reply(self):
        """The monitor's next reply, events passed over."""
        while True:
            while b"\n" not in self.replies:
                chunk = self.monitor.recv(65536)
                if not chunk:
                    raise Failure("the QEMU monitor closed")
                self.replies += chunk
            line, self.replies = self.replies.split(b"\n", 1)
            message = json.loads(line)
            if "event" not in message:
                return message

    def request(self, message):
        self.monitor.sendall(json.dumps(message).encode() + b"\n")
        answer = self.reply()
        if "error" in answer:
            raise Failure("monitor: %s: %s" % (message, answer["error"]))
        return answer.get("return")

    def command(self, line):
        """A command of the human monitor; anything it answers is a complaint."""
        answer = self.request({"execute": "human-monitor-command",
                               "arguments": {"command-line": line}})
        if answer.strip():
            raise Failure("monitor: %s: %s" % (line, answer.strip()))

    def send_key(self, char):
        self.command("sendkey " + KEY_NAMES.get(char, char))

    def text_memory(self):
        path = os.path.join(self.work, "vga-text.bin")
        if os.path.exists(path):
            os.unlink(path)
        self.command('pmemsave %#x %d "%s"' % (VGA_TEXT, VGA_TEXT_BYTES, path))
        with open(path, "rb") as memory:
            data = memory.read()
        if len(data) != VGA_TEXT_BYTES:
            raise Failure("pmemsave gave %d bytes" % len(data))
        return data

    def console_text(self):
        try:
            with open(self.console_log, "rb") as out:
                return out.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return ""

    def wait_for_report(self, seconds, what):
        """The next report of the program: (kind, cells, cursor)."""
        deadline = time.monotonic() + seconds
        while True:
            reports = self.reports()
            if len(reports) > self.reports_read:
                self.reports_read += 1
                return reports[self.reports_read - 1]
            self.check_running()
            if "linux-console: exit" in self.console_text() and \
                    len(self.reports()) == self.reports_read:
                raise Failure("the program ended before %s" % what)
            if time.monotonic() > deadline:
                raise Failure("no report within %d s: %s" % (seconds, what))
            time.sleep(0.05)

    def reports(self):
        try:
            with open(self.cells_log, "rb") as out:
                lines = out.read().decode("ascii", "replace").split("\n")
        except FileNotFoundError:
            return []
        reports = []
        for number, line in enumerate(lines[:-1], 1):  # the last is not whole yet
            match = re.fullmatch(r"cells (\d+) (key|exit -?\d+) ([0-9a-f]+)", line.strip())
            if not match or int(match.group(1)) != number:
                raise Failure("report %d garbled: %r" % (number, line[:60]))
            data = bytes.fromhex(match.group(3))
            if len(data) != SCREEN_BYTES + 3:
                raise Failure("report %d holds %d bytes" % (number, len(data)))
            reports.append((match.group(2), data[:SCREEN_BYTES], tuple(data[SCREEN_BYTES:])))
        return reports

    def wait_for_console(self, text, seconds):
        deadline = time.monotonic() + seconds
        while text not in self.console_text():
            self.check_running()
            if time.monotonic() > deadline:
                raise Failure("the console log never said %r" % text)
            time.sleep(0.05)

    def stop(self):
        if self.monitor is not None:
            try:
                self.request({"execute": "quit"})
            except (OSError, ValueError, Failure):
                pass
            self.monitor.close()
        try:
            self.qemu.wait(10)
        except subprocess.TimeoutExpired:
            self.qemu.kill()
            self.qemu.wait()


# The comparison.

def best_window(memory, cells):
    """The offset of the 4000 bytes of the text memory that are, row for row,
    most like the cells: where the console's origin stands."""
    row_bytes = COLUMNS * 2
    exact = memory.find(cells)
    while exact >= 0 and exact % 2:
        exact = memory.find(cells, exact + 1)
    if exact >= 0:
        return exact
    best, best_rows = 0, -1
    rows = [cells[i:i + row_bytes] for i in range(0, SCREEN_BYTES, row_bytes)]
    for offset in range(0, len(memory) - SCREEN_BYTES + 1, 2):
        equal = sum(memory[offset + i * row_bytes:offset + (i + 1) * row_bytes] == row
                    for i, row in enumerate(rows))
        if equal > best_rows:
            best, best_rows = offset, equal
    return best


def differences(memory, cells):
    """The origin found and the cells that differ there: (column, row,
    expected character, expected attribute, shown character, shown
    attribute), 1-based positions."""
    origin = best_window(memory, cells)
    shown = memory[origin:origin + SCREEN_BYTES]
    cells_differing = []
    for i in range(0, SCREEN_BYTES, 2):
        if shown[i:i + 2] != cells[i:i + 2]:
            cell = i // 2
            cells_differing.append((cell % COLUMNS + 1, cell // COLUMNS + 1, cells[i],
                                    cells[i + 1], shown[i], shown[i + 1]))
    return origin, cells_differing


def screen_text(cells):
    rows = []
    for row in range(ROWS):
        line = bytes(cells[(row * COLUMNS + x) * 2] for x in range(COLUMNS))
        rows.append(line.decode("cp866").replace("\x00", " "))
    return rows


def tampered(cells, cell):
    if cell is None:
        return cells
    changed = bytearray(cells)
    changed[cell * 2 + 1] ^= 0x01
    return bytes(changed)


def compare(machine, point, cells, tamper):
    expected = tampered(cells, tamper)
    origin, differing = differences(machine.text_memory(), expected)
    if not differing:
        log("%s: the text memory at %#x equals the cell model (%d cells)"
            % (point, VGA_TEXT + origin, COLUMNS * ROWS))
        return True
    log("%s: %d cells differ, the screen's origin taken at %#x:"
        % (point, len(differing), VGA_TEXT + origin))
    for column, row, char, attr, shown_char, shown_attr in differing[:40]:
        log("  column %d, row %d: model %02x/%02x, text memory %02x/%02x"
            % (column, row, char, attr, shown_char, shown_attr))
    if len(differing) > 40:
        log("  and %d more" % (len(differing) - 40))
    return False


def run(args):
    started = time.monotonic()
    work = os.path.abspath(args.work_dir)
    os.makedirs(work, exist_ok=True)
    kernel = newest_kernel()
    initramfs = build_initramfs(work, args.console_cells)
    log("booting %s, initramfs %d KB" % (kernel, os.path.getsize(initramfs) // 1024))
    machine = Machine(work, kernel, initramfs)
    results = []
    try:
        kind, opening, _ = machine.wait_for_report(BOOT_SECONDS, "the first prompt")
        if kind != "key":
            raise Failure("the first report is %r, not a key wait" % kind)
        if "linux-console: setfont failed" in machine.console_text():
            raise Failure("setfont failed:\n" + machine.console_text()[-2000:])
        if "console_cells: TERM=linux, the Linux console's entry" not in machine.console_text():
            raise Failure("the program did not get the terminfo entry of linux")
        log("the first prompt")
        results.append(compare(machine, "after the opening", opening, args.tamper))

        cells = opening
        for char in PASS_ANSWERS:
            machine.send_key(char)
            kind, cells, _ = machine.wait_for_report(STEP_SECONDS, "the key %r" % char)
            if kind != "key":
                raise Failure("the program ended (%s) after %r" % (kind, char))
        text = screen_text(cells)
        if not any(PASS_RESULT in row for row in text):
            raise Failure("no %s on the screen after the pass:\n%s" % (PASS_RESULT, "\n".join(text)))
        results.append(compare(machine, "after the pass (10, 0.5, 100)", cells, args.tamper))
        if args.screen_dump:
            headless = subprocess.run([args.screen_dump], capture_output=True,
                                      check=True).stdout[:SCREEN_BYTES]
            same = headless == cells
            log("after the pass: the program's cells %s the headless console's"
                % ("equal" if same else "differ from"))
            results.append(same)

        for char in "0\r":
            machine.send_key(char)
            kind, cells, _ = machine.wait_for_report(STEP_SECONDS, "the key %r" % char)
        if kind != "exit 0":
            raise Failure("after the zero amount: %r, not exit 0" % kind)
        machine.wait_for_console("linux-console: exit 0", STEP_SECONDS)
        results.append(compare(machine, "after the zero amount", cells, args.tamper))
    except Failure:
        sys.stderr.write(machine.console_text()[-3000:] + "\n")
        raise
    finally:
        machine.stop()
    passed = sum(results)
    log("%.1f s in all" % (time.monotonic() - started))
    print("linux-console: %d passed, %d failed" % (passed, len(results) - passed), flush=True)
    return passed == len(results)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("console_cells")
    parser.add_argument("work_dir")
    parser.add_argument("screen_dump", nargs="?")
    parser.add_argument("--tamper", type=int, metavar="N",
                        help="change cell N's attribute in every expectation")
    args = parser.parse_args()
    if shutil.which("qemu-system-x86_64") is None:
        sys.exit("linux-console: qemu-system-x86_64 is missing (qemu-system-x86)")
    try:
        ok = run(args)
    except Failure as failure:
        print("linux-console: FAILED: %s" % failure, flush=True)
        print("linux-console: 0 passed, 1 failed", flush=True)
        sys.exit(1)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
