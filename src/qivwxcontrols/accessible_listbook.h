// AccessibleListbook: a page container like wxListbook (page names in a list
// on the left, the chosen page on the right) whose page list is a plain
// single-selection wxListBox, which screen readers read reliably everywhere.
// Every arrow-key step in the list box shows its page at once. It offers the
// list-book operations and raises wxEVT_LISTBOOK_PAGE_CHANGING (vetoable)
// and wxEVT_LISTBOOK_PAGE_CHANGED, so list-book code can use it unchanged.
//
// The list box's accessible name is the label above it ("Categories").
//
// Threads: user-interface thread only.
#pragma once

#include <vector>

#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace tarvio {

class AccessibleListbook : public wxPanel {
  public:
    AccessibleListbook(wxWindow* parent, wxWindowID id = wxID_ANY,
                       const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                       long style = wxTAB_TRAVERSAL, const wxString& name = "AccessibleListbook",
                       int list_width = 180);

    // Pages. Pages are best created with GetPageArea() as their parent;
    // others are moved there. An index is clamped (insert) or checked.
    bool AddPage(wxWindow* page, const wxString& text, bool select = false, int imageId = -1);
    bool InsertPage(int index, wxWindow* page, const wxString& text, bool select = false,
                    int imageId = -1);
    /// Takes the page out without destroying it (it stays a hidden child of
    /// the page area); null for an invalid index.
    wxWindow* RemovePage(int index);
    bool DeletePage(int index);
    bool DeleteAllPages();
    wxWindow* GetPage(int index) const;
    wxWindow* GetCurrentPage() const { return GetPage(_selection); }
    int GetPageCount() const { return static_cast<int>(_pages.size()); }
    wxString GetPageText(int index) const;
    bool SetPageText(int index, const wxString& text);
    int GetPageImage(int index) const;
    bool SetPageImage(int index, int imageId);

    // Selection.
    int GetSelection() const { return _selection; }
    /// With events; the previous selection, or -1 when the index is invalid
    /// or the change was vetoed.
    int SetSelection(int index) { return _set_selection(index, true, true); }
    /// Without events.
    int ChangeSelection(int index) { return _set_selection(index, false, true); }
    void AdvanceSelection(bool forward = true);

    wxString GetStaticLabel() const { return list_label->GetLabel(); }
    void SetStaticLabel(const wxString& label);
    wxListBox* GetListBox() const { return listbox; }
    wxPanel* GetPageArea() const { return page_area; }
    void SetListWidth(int width);

  private:
    bool _valid(int index) const { return index >= 0 && index < GetPageCount(); }
    int _set_selection(int index, bool emit_events, bool sync_listbox);
    void _show_page(int index, bool sync_listbox);
    bool _send_event(wxEventType type, int selection, int old_selection);
    void _select_in_listbox(int index);
    void _on_listbox_selection(wxCommandEvent& event);

    std::vector<wxWindow*> _pages;
    std::vector<wxString> _page_texts;
    std::vector<int> _page_images;
    int _selection = wxNOT_FOUND;
    bool _changing_selection = false;

    wxStaticText* list_label = nullptr;
    wxListBox* listbox = nullptr;
    wxPanel* page_area = nullptr;
    wxBoxSizer* _list_column = nullptr;
    wxBoxSizer* _page_sizer = nullptr;
};

}  // namespace tarvio
