"""sta-sim as a child process on a free port, and an installation (registry + Fendrix.ini) that points
the client at it, for the tests that load Dalvex through its typelib."""

import os
import select
import shutil
import subprocess
import tempfile
import time


class StaSim:
    """Starts sta-sim with the given switches; FENDRIX_REGISTRY names an installation that uses it."""

    def __init__(self, *args):
        env = dict(os.environ, FENDRIX_TIME_SCALE=os.environ.get("FENDRIX_TIME_SCALE", "0.05"))
        self.process = subprocess.Popen(
            [os.environ["STA_SIM"], "--port", "0", *args], stdout=subprocess.PIPE, env=env
        )
        ready, _, _ = select.select([self.process.stdout], [], [], 10)
        line = self.process.stdout.readline() if ready else b""
        if not line.strip().isdigit():
            self.stop()
            raise RuntimeError("sta-sim did not report its port")
        self.port = int(line)
        self.root = tempfile.mkdtemp(prefix="dalvex-gi-")
        with open(os.path.join(self.root, "registry.reg"), "w", newline="") as reg:
            reg.write(
                "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmoria\\Fendrix]\r\n"
                f'"RootPath"="{self.root}"\r\n'
            )
        with open(os.path.join(self.root, "Fendrix.ini"), "w", newline="") as ini:
            ini.write(f"[STA]\r\nHost=127.0.0.1\r\nPort={self.port}\r\n")
        os.environ["FENDRIX_REGISTRY"] = os.path.join(self.root, "registry.reg")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        if getattr(self, "root", None):
            shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def source(relative):
    return os.path.join(os.environ["FENDRIX_SOURCE_DIR"], relative)


def until(condition, seconds=5.0):
    """Polls condition until it holds or the deadline passes; returns its last value."""
    deadline = time.monotonic() + seconds
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.01)
    return condition()
