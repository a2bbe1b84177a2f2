// MainFrame: the project state the window keeps: the modified flag, the
// window title that shows it, and the unsaved-changes question asked before
// the window closes.
#include <string>

#include "config/defaults.h"
#include "gui/deck_texts.h"
#include "gui/main_frame.h"
#include "gui/wx_text.h"
#include "utils/i18n.h"

namespace tarvio {

void MainFrame::_mark_project_modified() {
    if (_project_modified)
        return;
    _project_modified = true;
    _update_window_title();
}

void MainFrame::_clear_project_modified() {
    _project_modified = false;
    _update_window_title();
}

void MainFrame::_update_window_title() {
    std::string title = current_project_file.empty()
                            ? std::string(APP_NAME) + " v" + APP_VERSION
                            : std::string(APP_NAME) + " - " + base_name(current_project_file);
    if (_project_modified)
        title += " " + _("[Unsaved]");
    SetTitle(wx_text(title));
}

bool MainFrame::_check_unsaved_changes() {
    // The question "Save changes to {}?" with Yes, No and Cancel comes with
    // the project commands, which are what can save; until then there is
    // nothing a close could keep.
    return true;
}

}  // namespace tarvio
