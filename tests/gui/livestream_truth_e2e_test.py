#!/usr/bin/python3
"""End to end: what the live stream tells the presenter is true.

Runs under with_speech_dispatcher (what the program speaks) and
tests/run_gui_test.sh, with a real Icecast server (icecast_fixture). The
program renders its master on the null device and streams it with F8; the
login is in config.ini (no credential store on this bus).

- Server down (a closed port): "Livestream started" is never said; "Livestream
  could not connect. Reconnecting." is said once, while the Tools item offers
  "Stop Livestream"; F8 then stops the retries ("Livestream stopped").
- Wrong password: each refusal is said, the third ends the retries
  ("... Livestream stopped."), "Livestream started" is never said, and the
  Tools item is back to "Start Livestream".
- Right password: "Livestream started: {address}" once the server has the
  stream; the server killed: "Livestream connection lost. Reconnecting.";
  the server back: "Livestream back on air", and "started" is not said again.
"""
import sys
import time

import pyatspi

from icecast_fixture import IcecastFixture, free_port
from main_window_support import Program, find, settings, spoken, wait_for

PASSWORD = "right-source-pw"
MOUNT = "/live"
STARTED = "Livestream started"
NOT_CONNECTED = "Livestream could not connect. Reconnecting."
REFUSED = "Livestream login refused by the server. Retrying."
GAVE_UP = "Livestream login refused by the server. Livestream stopped."
LOST = "Livestream connection lost. Reconnecting."
BACK = "Livestream back on air"
STOPPED = "Livestream stopped"


def stream_settings(port, password):
    return settings(extra=(
        f"[Streaming]\nserver = 127.0.0.1\nport = {port}\nmountpoint = {MOUNT}\n"
        f"credentials = source:{password}\ncodec = mp3\nauto_reconnect = True\n"
        "reconnect_wait = 1\n")).replace("tts_enabled = False", "tts_enabled = True")


def started_count(texts):
    return sum(1 for text in texts if text.startswith(STARTED))


def tools_item(program, label):
    return find(program.app, pyatspi.ROLE_MENU_ITEM, label)


class Case:
    def __init__(self, name, failures):
        self.name = name
        self.failures = failures
        self.said_before = len(spoken())

    def said(self):
        return spoken()[self.said_before:]

    def check(self, condition, text):
        if not condition:
            self.failures.append(f"{self.name}: {text}")
            print(f"FAIL {self.name}: {text}; spoken: {self.said()}")


def server_down(failures):
    case = Case("server down", failures)
    program = Program(stream_settings(free_port(), PASSWORD))
    try:
        program.keys("F8")
        wait_for(lambda: NOT_CONNECTED in case.said(), "the failed connection spoken")
        wait_for(lambda: tools_item(program, "Stop Livestream\tF8"),
                 "the Tools item offering to stop the retries")
        time.sleep(4)  # several more attempts
        case.check(case.said().count(NOT_CONNECTED) == 1, "the failure said more than once")
        case.check(started_count(case.said()) == 0, "'Livestream started' said")
        program.focus_window("^Tarvio Audio Player")
        program.keys("F8")
        wait_for(lambda: STOPPED in case.said(), "the stop spoken")
        wait_for(lambda: tools_item(program, "Start Livestream\tF8"),
                 "the Tools item back to Start Livestream")
        print("ok   server down: the failure said once, never 'started', F8 stops the retries")
    except AssertionError as error:
        case.check(False, str(error))
    finally:
        case.check(program.close() == 0, "exit status")


def wrong_password(failures):
    case = Case("wrong password", failures)
    icecast = IcecastFixture(PASSWORD)
    program = Program(stream_settings(icecast.port, "wrong-pw"))
    try:
        program.keys("F8")
        wait_for(lambda: GAVE_UP in case.said(), "the third refusal ending the retries",
                 seconds=60)
        wait_for(lambda: tools_item(program, "Start Livestream\tF8"),
                 "the Tools item back to Start Livestream")
        case.check(case.said().count(REFUSED) == 2,
                   f"{case.said().count(REFUSED)} refusals said before the last")
        case.check(started_count(case.said()) == 0, "'Livestream started' said")
        said = len(case.said())
        time.sleep(4)  # would have retried
        case.check(len(case.said()) == said, "more said after the retries ended")
        print("ok   wrong password: three refusals said, retries ended, never 'started'")
    except AssertionError as error:
        case.check(False, str(error))
    finally:
        case.check(program.close() == 0, "exit status")
        icecast.close()


def loss_and_return(failures):
    case = Case("loss and return", failures)
    icecast = IcecastFixture(PASSWORD)
    program = Program(stream_settings(icecast.port, PASSWORD))
    try:
        program.keys("F8")
        address = f"http://127.0.0.1:{icecast.port}{MOUNT}"
        wait_for(lambda: f"{STARTED}: {address}" in case.said(), "the start spoken")
        case.check(MOUNT in (icecast.status() or ""), "no source on the mount when said")
        icecast.kill()
        wait_for(lambda: LOST in case.said(), "the loss spoken", seconds=30)
        case.check(icecast.restart(), "the server did not start again")
        wait_for(lambda: BACK in case.said(), "the return spoken", seconds=45)
        case.check(started_count(case.said()) == 1, "'Livestream started' said again")
        case.check(case.said().count(LOST) == 1, "the loss said more than once")
        print("ok   loss and return: started once, the loss and the return spoken")
    except AssertionError as error:
        case.check(False, str(error))
    finally:
        case.check(program.close() == 0, "exit status")
        icecast.close()


def main():
    failures = []
    for case in (server_down, wrong_password, loss_and_return):
        case(failures)
    print("ok" if not failures else f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
