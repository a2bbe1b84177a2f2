"""Loading a file into the selected deck as a user does: Ctrl+F, the path
in the file dialog's location field (Ctrl+L shows it), its Open button; and
playing it with Ctrl+Shift+P."""
import time

import pyatspi

from atspi_reading import find, find_all, states, text_of, wait_for


def load_file_into_selected_deck(program, path):
    program.keys("ctrl+f")
    dialog = wait_for(lambda: find(program.app, pyatspi.ROLE_FILE_CHOOSER, "Choose an audio file")
                      or find(program.app, pyatspi.ROLE_DIALOG, "Choose an audio file"),
                      "the file dialog")

    def location_field():
        shown = [n for n in find_all(dialog, pyatspi.ROLE_TEXT)
                 if pyatspi.STATE_SHOWING in states(n)]
        if not shown:
            program.keys("ctrl+l")
            time.sleep(0.2)
        return shown
    location = wait_for(location_field, "the location field")[0]
    location.queryEditableText().setTextContents(str(path))
    wait_for(lambda: text_of(location) == str(path), "the path entered")
    find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Open").queryAction().doAction(0)


def play_file_in_first_deck(program, path):
    """Loads `path` into the selected (first) deck and plays it; returns the
    deck list's table once row 1 names the file and its play box is checked."""
    load_file_into_selected_deck(program, path)
    cells = find(program.frame, pyatspi.ROLE_TABLE, "Deck Selection").queryTable()
    wait_for(lambda: cells.getAccessibleAt(0, 3).name == path.name, path.name + " in row 1")
    program.keys("ctrl+shift+p")
    wait_for(lambda: pyatspi.STATE_CHECKED in states(cells.getAccessibleAt(0, 0)),
             "deck 1 playing")
    return cells
