"""An Icecast server on a free local port with a known source password, for
the live-stream tests, and a listener that tells the frequency it hears.
"""
import array
import os
import pwd
import socket
import subprocess
import tempfile
import time
import urllib.request

WAIT_SECONDS = 15.0


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class IcecastFixture:
    def __init__(self, source_password):
        self.tmp = tempfile.TemporaryDirectory(prefix="tarvio-icecast-")
        folder = self.tmp.name
        logs = os.path.join(folder, "log")
        os.mkdir(logs)
        security = "<security><chroot>0</chroot></security>"
        if os.geteuid() == 0:
            # As root, icecast2 runs only as its own user, who must reach
            # and write the log folder.
            os.chmod(folder, 0o711)
            user = pwd.getpwnam("icecast2")
            os.chown(logs, user.pw_uid, user.pw_gid)
            security = ("<security><chroot>0</chroot><changeowner><user>icecast2</user>"
                        "<group>icecast</group></changeowner></security>")
        self.config = os.path.join(folder, "icecast.xml")
        self.source_password = source_password
        self.security = security
        self.logs = logs
        self.process = None
        for _ in range(3):  # a port taken meanwhile makes icecast2 exit at once
            self.port = free_port()
            self._write_config()
            self.process = subprocess.Popen(["icecast2", "-c", self.config],
                                            stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
            if self._wait_ready():
                return
            self.kill()
        raise AssertionError("icecast2 did not start")

    def _write_config(self):
        with open(self.config, "w") as out:
            out.write(
                "<icecast><limits><clients>20</clients><sources>4</sources>"
                "<source-timeout>10</source-timeout><burst-on-connect>1</burst-on-connect>"
                "<burst-size>65535</burst-size></limits>"
                f"<authentication><source-password>{self.source_password}</source-password>"
                "<admin-user>admin</admin-user><admin-password>admin-test</admin-password>"
                "</authentication><hostname>127.0.0.1</hostname>"
                f"<listen-socket><port>{self.port}</port>"
                "<bind-address>127.0.0.1</bind-address></listen-socket>"
                "<paths><basedir>/usr/share/icecast2</basedir>"
                f"<logdir>{self.logs}</logdir><webroot>/usr/share/icecast2/web</webroot>"
                "<adminroot>/usr/share/icecast2/admin</adminroot></paths>"
                "<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog>"
                f"<loglevel>2</loglevel></logging>{self.security}</icecast>\n")

    def status(self):
        """The server's status page, or None while it does not answer."""
        try:
            with urllib.request.urlopen(
                    f"http://127.0.0.1:{self.port}/status-json.xsl", timeout=2) as page:
                return page.read().decode()
        except OSError:
            return None

    def _wait_ready(self):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return False
            if self.status() is not None:
                return True
            time.sleep(0.1)
        return False

    def listen_for_frequency(self, mount, seconds=2.0):
        """The frequency of what a listener hears on `mount` (0.0: nothing)."""
        out = subprocess.run(
            ["ffmpeg", "-v", "error", "-i", f"http://127.0.0.1:{self.port}{mount}",
             "-t", str(seconds), "-f", "s16le", "-ac", "1", "-ar", "48000", "pipe:1"],
            capture_output=True, timeout=30).stdout
        samples = array.array("h")
        samples.frombytes(out[:len(out) - len(out) % 2])
        part = samples[4800:]  # past the encoder's start
        if len(part) < 4800:
            return 0.0
        crossings = sum(1 for a, b in zip(part, part[1:]) if a < 0 <= b)
        return crossings / (len(part) / 48000)

    def restart(self):
        """Starts the server again on its port (after kill); True once it answers."""
        self.process = subprocess.Popen(["icecast2", "-c", self.config],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self._wait_ready()

    def kill(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def close(self):
        self.kill()
        self.tmp.cleanup()
