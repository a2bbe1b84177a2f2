// MainFrame: the Help menu's commands, handed to HelpCommands.
#include "gui/help_commands.h"
#include "gui/main_frame.h"

namespace tarvio {

void MainFrame::create_help_commands() {
    help_commands_ = std::make_unique<HelpCommands>(*this, *prompts_);
}

void MainFrame::_on_help(wxCommandEvent& /*event*/) {
    help_commands_->open_documentation();
}

void MainFrame::_on_website(wxCommandEvent& /*event*/) {
    help_commands_->open_website();
}

void MainFrame::_on_about(wxCommandEvent& /*event*/) {
    help_commands_->show_about();
}

}  // namespace tarvio
