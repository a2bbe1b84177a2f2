// The Playback menu's "Reports" submenu: one item per presenter report
// with its key (Alt+Shift+T, P, L, A, M, U), each answered by the window's
// PresenterEar.
//
// Threads: user-interface thread only.
#pragma once

class wxMenu;

namespace tarvio {

class MainFrame;

/// The submenu, its items bound to the owner's presenter_ear().
wxMenu* create_reports_menu(MainFrame& owner);

}  // namespace tarvio
