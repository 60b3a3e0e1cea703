"""mctc-sim as a child process on a free port, and an installation of the stand-in emulator (gl.exe
in a folder of its own, the registry naming it and the product folder, Fendrix.ini naming the host),
for the tests that load Gorvin through its typelib."""

import os
import select
import shutil
import subprocess
import tempfile

TYPE_LIB_KEY = r"TypeLib\{EECBB8D0-AFAA-11D2-88E2-00105A3818B1}\7.0\0\win32"
LOCAL_SERVER_KEY = r"CLSID\{EECBB8D1-AFAA-11D2-88E2-00105A3818B1}\LocalServer32"


class GlinkInstallation:
    """A host (mctc-sim with the given switches) and an emulator installed for it; FENDRIX_REGISTRY
    names the installation. Journal of the host's keystrokes under root/journal."""

    def __init__(self, *sim_args, registered=True):
        self.root = tempfile.mkdtemp(prefix="gorvin-gi-")
        self.folder = os.path.join(self.root, "glink") + "/"
        os.makedirs(self.folder)
        shutil.copy(os.environ["GLINK_SIM"], self.folder + "gl.exe")
        env = dict(os.environ, FENDRIX_TIME_SCALE=os.environ.get("FENDRIX_TIME_SCALE", "0.05"))
        self.process = subprocess.Popen(
            [os.environ["MCTC_SIM"], "--port", "0", "--bind", "127.0.0.1", *sim_args,
             "--journal", os.path.join(self.root, "journal")],
            stdout=subprocess.PIPE, env=env)
        ready, _, _ = select.select([self.process.stdout], [], [], 10)
        line = self.process.stdout.readline() if ready else b""
        if not line.strip().isdigit():
            self.stop()
            raise RuntimeError("mctc-sim did not report its port")
        self.port = int(line)
        self.write_registry(self.folder + "gl.exe" if registered else "")
        with open(os.path.join(self.root, "Fendrix.ini"), "w", newline="") as ini:
            ini.write(f"[PRENOTA]\r\nHostAddress=127.0.0.1\r\nHostPort={self.port}\r\n")

    def write_registry(self, program):
        reg = ("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmoria\\Fendrix]\r\n"
               f'"RootPath"="{self.root}"\r\n')
        if program:
            for key in (TYPE_LIB_KEY, LOCAL_SERVER_KEY):
                reg += f'\r\n[HKEY_CLASSES_ROOT\\{key}]\r\n@="{program}"\r\n'
        path = os.path.join(self.root, "registry.reg")
        with open(path, "w", newline="") as f:
            f.write(reg)
        os.environ["FENDRIX_REGISTRY"] = path

    def journal(self):
        try:
            with open(os.path.join(self.root, "journal", "1.raw"), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def stop_host(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def stop(self):
        self.stop_host()
        self.process.stdout.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def alive(pid):
    """Whether the process runs (a zombie child counts as ended)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError):
        return False
