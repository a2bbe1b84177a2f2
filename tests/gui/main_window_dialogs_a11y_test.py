#!/usr/bin/python3
"""The real window's questions as a screen reader reads them.

The unsaved-changes question (after a mode change, New asks it) and the
sleep timer dialog (Ctrl+Shift+I), read through AT-SPI: roles, names, the
default button, where the focus is on opening, and what each answer does to
the window. Driven with real key presses (xdotool). Run under
tests/run_gui_test.sh.
"""
import subprocess
import sys

import pyatspi

from atspi_reading import find, find_all, focused, states, top_level, value_of, wait_for
from main_window_support import Program, settings

START_TITLE = "Tarvio Audio Player v0.7.5"


def check(failures, condition, what):
    if not condition:
        print("FAIL " + what)
        failures.append(what)


def unsaved_changes_question(program, failures):
    program.keys("F4")  # Solo mode: a change the project records
    wait_for(lambda: program.frame.name == START_TITLE + " [Unsaved]", "the [Unsaved] title")

    program.keys("ctrl+n")
    # GTK names a message box after its icon; its title is the X window's.
    question = wait_for(lambda: top_level(program.app, "Question", pyatspi.ROLE_ALERT),
                        "the question on the accessibility bus")
    program.focus_window("^Unsaved Changes$")
    check(failures, find(question, pyatspi.ROLE_LABEL, "Save changes to Untitled Project?"),
          "the question's text is read")
    buttons = [b.name for b in find_all(question, pyatspi.ROLE_PUSH_BUTTON)
               if pyatspi.STATE_SHOWING in states(b)]
    check(failures, sorted(buttons) == ["Cancel", "No", "Yes"], f"three answers: {buttons}")
    yes = find(question, pyatspi.ROLE_PUSH_BUTTON, "Yes")
    check(failures, yes is not None and pyatspi.STATE_IS_DEFAULT in states(yes),
          "Yes is the default answer")
    first = wait_for(lambda: focused(question), "a focused control in the question")
    check(failures, first.getRole() == pyatspi.ROLE_PUSH_BUTTON,
          f"the focus opens on an answer: {first.getRoleName()} {first.name!r}")

    # Escape is Cancel: nothing changes.
    program.keys("Escape")
    wait_for(lambda: top_level(program.app, "Question", pyatspi.ROLE_ALERT) is None,
             "the question closed")
    program.focus_window("^Tarvio Audio Player")
    solo = find(program.frame, pyatspi.ROLE_RADIO_BUTTON, "Solo Mode")
    check(failures, program.frame.name == START_TITLE + " [Unsaved]"
          and solo is not None and pyatspi.STATE_CHECKED in states(solo),
          "Cancel keeps the show and its changes")

    # No: the show is reset without saving.
    program.keys("ctrl+n")
    wait_for(lambda: top_level(program.app, "Question", pyatspi.ROLE_ALERT), "the question again")
    program.focus_window("^Unsaved Changes$")
    program.keys("alt+n")
    wait_for(lambda: program.frame.name == START_TITLE, "the start title after No")
    mixer = find(program.frame, pyatspi.ROLE_RADIO_BUTTON, "Mixer Mode")
    check(failures, mixer is not None and pyatspi.STATE_CHECKED in states(mixer),
          "No resets the mode to Mixer")


def sleep_timer_dialog(program, failures):
    program.focus_window("^Tarvio Audio Player")
    program.keys("ctrl+shift+i")
    # wxGTK's dialogs are plain top-level windows: AT-SPI reports a frame.
    dialog = wait_for(lambda: top_level(program.app, "Sleep Timer", pyatspi.ROLE_FRAME),
                      "the sleep timer dialog")
    program.focus_window("^Sleep Timer$")
    spin = find(dialog, pyatspi.ROLE_SPIN_BUTTON, "Time until action (minutes)")
    choice = find(dialog, pyatspi.ROLE_COMBO_BOX, "Action after timer expires")
    check(failures, spin is not None and value_of(spin) == 30, "30 minutes at first use")
    check(failures, choice is not None
          and find(choice, pyatspi.ROLE_MENU_ITEM, "Stop playback on all active decks"),
          "the action list is read with its entries")
    ok = find(dialog, pyatspi.ROLE_PUSH_BUTTON, "OK")
    check(failures, ok is not None and pyatspi.STATE_IS_DEFAULT in states(ok), "OK is the default")
    check(failures, find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Cancel Timer") is None,
          "no Cancel Timer while no timer runs")
    first = wait_for(lambda: focused(dialog), "a focused control in the dialog")
    check(failures, first.name == "Time until action (minutes)",
          f"the focus opens on the minutes: {first.getRoleName()} {first.name!r}")

    # Enter takes the default button: the timer starts.
    program.keys("Return")
    wait_for(lambda: top_level(program.app, "Sleep Timer", pyatspi.ROLE_FRAME) is None,
             "the dialog closed")
    program.focus_window("^Tarvio Audio Player")
    program.keys("ctrl+shift+i")
    dialog = wait_for(lambda: top_level(program.app, "Sleep Timer", pyatspi.ROLE_FRAME),
                      "the dialog of a running timer")
    program.focus_window("^Sleep Timer$")
    check(failures, find(dialog, pyatspi.ROLE_LABEL,
                         "A sleep timer is running. Remaining time: 30 min"),
          "the remaining time is read")
    cancel_timer = find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Cancel Timer")
    check(failures, cancel_timer is not None, "Cancel Timer while a timer runs")
    if cancel_timer is not None:
        cancel_timer.queryAction().doAction(0)
        wait_for(lambda: top_level(program.app, "Sleep Timer", pyatspi.ROLE_FRAME) is None,
                 "the dialog closed by Cancel Timer")
        program.focus_window("^Tarvio Audio Player")
        program.keys("ctrl+shift+i")
        dialog = wait_for(lambda: top_level(program.app, "Sleep Timer", pyatspi.ROLE_FRAME),
                          "the dialog after cancelling")
        check(failures, find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Cancel Timer") is None,
              "the timer is gone after Cancel Timer")
        program.focus_window("^Sleep Timer$")
        program.keys("Escape")
        wait_for(lambda: top_level(program.app, "Sleep Timer", pyatspi.ROLE_FRAME) is None,
                 "the dialog closed by Escape")


def main():
    program = Program(settings())
    failures = []
    try:
        unsaved_changes_question(program, failures)
        sleep_timer_dialog(program, failures)
    except (AssertionError, subprocess.SubprocessError) as error:
        print(f"FAIL {error}")
        failures.append(str(error))
    finally:
        status = program.close()
    if status != 0:
        print(f"FAIL exit status {status}")
        failures.append("exit status")
    print("ok" if not failures else f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
