"""A GNOME Keyring (the Secret Service) on this test's session bus, in a
folder of its own, unlocked, with nobody to answer a prompt; and what it
holds, read with secret-tool.
"""
import os
import subprocess
import tempfile
import time

WAIT_SECONDS = 15.0


class PrivateKeyring:
    def __init__(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="tarvio-keyring-")
        home = self.tmp.name
        run = os.path.join(home, "run")
        os.mkdir(run, 0o700)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(HOME=home, XDG_RUNTIME_DIR=run)
        self.process = subprocess.Popen(
            ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=env)
        self.process.stdin.write(b"tarvio-test-unlock")
        self.process.stdin.close()
        deadline = time.monotonic() + WAIT_SECONDS
        while not self._owns_the_name():
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise AssertionError("gnome-keyring-daemon did not take the Secret Service")
            time.sleep(0.1)

    @staticmethod
    def _owns_the_name():
        answer = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
             "string:org.freedesktop.secrets"],
            capture_output=True, text=True, timeout=WAIT_SECONDS)
        return "boolean true" in answer.stdout

    @staticmethod
    def lookup(**attributes):
        """The secret stored under these attributes, or None."""
        words = [w for pair in attributes.items() for w in pair]
        answer = subprocess.run(["secret-tool", "lookup", *words], capture_output=True,
                                text=True, timeout=WAIT_SECONDS)
        return answer.stdout if answer.returncode == 0 else None

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.tmp.cleanup()
