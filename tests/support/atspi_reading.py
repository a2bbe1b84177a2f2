"""Reading a program through AT-SPI as a screen reader does: waiting for
what it shows, finding objects by role and name, and reading their states,
texts, values and actions.

For the Python tests that run under tests/run_gui_test.sh (which puts this
folder on the Python path); every reader here runs on the test's own thread.
"""
import time

import pyatspi

WAIT_SECONDS = 15.0  # upper bound for the program to react; normally milliseconds


class ProgramEnded(AssertionError):
    """The program under test ended while a test waited for it."""


def wait_for(condition, what, seconds=WAIT_SECONDS, process=None):
    """Polls `condition` until it gives a true value, which is returned.

    An exception from `condition` counts as "not yet" (the tree may change
    under us while we read it), except an AssertionError: a condition raises
    that for a failure no wait can mend. With `process` (a subprocess.Popen)
    the wait ends at once with ProgramEnded when that process has ended."""
    deadline = time.monotonic() + seconds
    while True:
        if process is not None and process.poll() is not None:
            raise ProgramEnded(f"the program ended ({process.returncode}) "
                               f"while waiting for {what}")
        try:
            value = condition()
        except AssertionError:
            raise
        except Exception:
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def application_of(pid):
    """The application of process `pid` on the accessibility bus, or None."""
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application going away while we look
            pass
    return None


def top_levels(app, name=None, role=None):
    """The application's top-level objects with that name and role (either
    left out: any). GTK reports each dialog as a top-level object of its
    own: a frame, a dialog, or an alert for a message box."""
    return [node for node in app if node is not None
            and (name is None or node.name == name)
            and (role is None or node.getRole() == role)]


def top_level(app, name=None, role=None):
    """The first of top_levels(app, name, role), or None."""
    found = top_levels(app, name, role)
    return found[0] if found else None


def states(node):
    """The node's states as a set of pyatspi.STATE_... values."""
    return set(node.getState().getStates())


def descendants(node):
    """Every object below `node`, depth first (holes in the tree left out)."""
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find(root, role, name):
    """The first object below `root` with that role and name, or None."""
    return pyatspi.findDescendant(
        root, lambda n: n is not None and n.getRole() == role and n.name == name)


def find_all(root, role):
    """Every object below `root` with that role, depth first."""
    return [n for n in descendants(root) if n.getRole() == role]


def focused(root):
    """The object below `root` that has the keyboard focus, or None."""
    return pyatspi.findDescendant(
        root, lambda n: n is not None and pyatspi.STATE_FOCUSED in states(n))


def text_of(node):
    """The whole text of a node with the Text interface."""
    text = node.queryText()
    return text.getText(0, text.characterCount)


def name_or_text(node):
    """What a screen reader reads for a node: its name, else its text ("" for
    a node with neither)."""
    if node.name:
        return node.name
    try:
        return text_of(node)
    except NotImplementedError:
        return ""


def action_names(node):
    """The names of the node's actions ("click", "toggle", ...)."""
    action = node.queryAction()
    return [action.getName(i) for i in range(action.nActions)]


def value_of(node):
    """The current value of a node with the Value interface (a slider, a
    spin button)."""
    return node.queryValue().currentValue


def status_bar(frame):
    """The status bar the way Orca finds it: the window's first descendant
    with the status-bar role, or None."""
    return pyatspi.findDescendant(
        frame, lambda n: n is not None and n.getRole() == pyatspi.ROLE_STATUS_BAR)


def status_fields(frame):
    """The status bar's fields as a screen reader reads them: name_or_text
    of every descendant of the window's status bar but a status bar (empty
    when there is none)."""
    bar = status_bar(frame)
    if bar is None:
        return []
    return [name_or_text(node) for node in descendants(bar)
            if node.getRole() != pyatspi.ROLE_STATUS_BAR]
