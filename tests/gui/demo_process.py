"""A demo program for the screen-reader tests: started with its standard
output read line by line as it comes (the demos print "ready" and what their
callbacks see), found on the accessibility bus by its process id, and ended
at the end of the test."""

import queue
import subprocess
import threading

from atspi_reading import application_of


class DemoProcess:
    def __init__(self, program):
        self.process = subprocess.Popen([program], stdout=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.strip())

    def app(self):
        """The demo's application on the accessibility bus, or None."""
        return application_of(self.process.pid)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=5)
        self.process.stdout.close()
