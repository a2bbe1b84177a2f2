// Platform parts of AccessibleStatusBar: whether the toolkit's status bar
// needs hidden labels for screen readers, and how the bar and its labels
// are shown to the platform's accessibility layer (ATK on GTK).
//
// Threads: the user-interface thread only.
#pragma once

class wxWindow;

namespace tarvio::status_bar_accessibility {

/// True where the toolkit's status bar is invisible to screen readers.
bool needs_field_texts();
/// Gives the bar the status-bar role and its accessible name.
void expose_as_status_bar(wxWindow* bar);
/// Keeps a field label out of sight (the bar draws the same text) while it
/// stays shown to screen readers.
void hide_from_sight(wxWindow* label);

}  // namespace tarvio::status_bar_accessibility
