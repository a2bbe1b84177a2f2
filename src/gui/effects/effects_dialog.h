// EffectsDialog: the modeless "Audio Effects" window in which the master
// chain and every deck's chain are edited while audio plays. A page list on
// the left picks one page per chain and kind (built-in effects, plug-ins);
// the page is shown to its right. Changes go to the chains at once; nothing
// is confirmed, reverted or saved. Closing (Close, Escape, the close box)
// closes the plug-in editors, tells the owner and destroys the window.
//
// Threads: user-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <wx/dialog.h>

class wxListBox;
class wxPanel;
class wxWindow;

namespace tarvio {

class EffectChain;
class Mixer;
class PluginEditorWindows;
class ThemeManager;

class EffectsDialog : public wxDialog {
  public:
    /// Builds the pages from the chains' current state and the decks'
    /// names now, sizes and colours the window (`theme` may be null) and
    /// puts the focus in the page list. `on_closed` runs once when the
    /// window closes (the owner forgets it there). The caller shows it.
    EffectsDialog(wxWindow* parent, Mixer& mixer, ThemeManager* theme,
                  std::function<void()> on_closed);
    ~EffectsDialog() override;

    /// The page list ("Effect Chains").
    wxListBox* category_list = nullptr;
    /// The pages in the order of the list; one is shown at a time.
    std::vector<wxWindow*> pages;

    /// Shows the page at `index` and hides the others.
    void show_page(int index);
    /// The page shown now (-1 before any).
    int shown_page() const { return shown_page_; }

  private:
    void add_chain_pages(EffectChain& chain, const wxString& chain_name);
    void on_first_show();
    void on_close();

    std::function<void()> on_closed_;
    std::unique_ptr<PluginEditorWindows> editors_;
    wxPanel* container_ = nullptr;
    int shown_page_ = -1;
    bool hidden_pages_sized_ = false;
    bool closing_ = false;
};

}  // namespace tarvio
