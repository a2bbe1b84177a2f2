"""Loading a file into the selected deck as a user does: Ctrl+F, the path
in the file dialog's location field (Ctrl+L shows it), its Open button."""
import time

import pyatspi

from main_window_support import find, find_all, states, wait_for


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
    wait_for(lambda: location.queryText().getText(0, -1) == str(path), "the path entered")
    find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Open").queryAction().doAction(0)
