/*
 * Provides a book control made of a labelled list box beside a page panel: every page becomes a
 * child of page_area, stacked in one vertical sizer with only the selected page shown, and the
 * list box holds the page texts as rows. Three parallel vectors keep each page's window, text and
 * image id at the same index, and _selection is the shown page or wxNOT_FOUND. Changes made by
 * code go through _set_selection and _show_page, while a user's choice arrives as a list-box
 * event; the _changing_selection flag, raised by ChangingScope while the code edits the list box
 * itself, keeps those edits from being taken for user choices.
 */
#include "qivwxcontrols/accessible_listbook.h"

#include <algorithm>

#include <wx/bookctrl.h>
#include <wx/listbook.h>
#include <wx/translation.h>
#include <wx/wupdlock.h>

#include "qivwxcontrols/accessible_naming.h"

namespace tarvio {

namespace {

// Marks the control as switching pages for one scope, so the list-box
// events raised meanwhile are ignored; the flag is cleared however the scope
// ends.
class ChangingScope {
  public:
    // Restores the earlier value instead of false, so a nested scope never lowers a flag that an
    // outer scope still needs.
    explicit ChangingScope(bool& flag) : _flag(flag), _previous(flag) { _flag = true; }
    ~ChangingScope() { _flag = _previous; }
    ChangingScope(const ChangingScope&) = delete;
    ChangingScope& operator=(const ChangingScope&) = delete;

  private:
    bool& _flag;
    bool _previous;
};

}  // namespace

AccessibleListbook::AccessibleListbook(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                       const wxSize& size, long style, const wxString& name,
                                       int list_width)
    : wxPanel(parent, id, pos, size, style, name) {
    auto* main_sizer = new wxBoxSizer(wxHORIZONTAL);
    _list_column = new wxBoxSizer(wxVERTICAL);

    list_label = new wxStaticText(this, wxID_ANY, wxGetTranslation("Cate&gories"));
    _list_column->Add(list_label, 0, wxLEFT | wxRIGHT | wxTOP, 5);

    listbox =
        new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                      wxLB_SINGLE | wxBORDER_SUNKEN, wxDefaultValidator, name + " categories");
    _list_column->Add(listbox, 1, wxEXPAND | wxALL, 5);
    _list_column->SetMinSize(wxSize(list_width, -1));
    main_sizer->Add(_list_column, 0, wxEXPAND);

    page_area = new wxPanel(this, wxID_ANY);
    _page_sizer = new wxBoxSizer(wxVERTICAL);
    page_area->SetSizer(_page_sizer);
    main_sizer->Add(page_area, 1, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 5);
    SetSizer(main_sizer);

    // Names the list box after the label's text and links the two; SetStaticLabel repeats the
    // naming whenever the label changes.
    set_accessible_name(listbox, accessible_name_from_label(list_label->GetLabel()));
    set_accessible_labelled_by(listbox, list_label);

    listbox->Bind(wxEVT_LISTBOX, &AccessibleListbook::_on_listbox_selection, this);
}

// ---- Pages ------------------------------------------------------------------

bool AccessibleListbook::AddPage(wxWindow* page, const wxString& text, bool select, int imageId) {
    // Appending is insertion at index GetPageCount().
    return InsertPage(GetPageCount(), page, text, select, imageId);
}

bool AccessibleListbook::InsertPage(int index, wxWindow* page, const wxString& text, bool select,
                                    int imageId) {
    if (page == nullptr) {
        return false;
    }
    // Out-of-range positions are pulled to the ends: with two pages, -3 becomes 0 and 10 becomes
    // 2.
    index = std::clamp(index, 0, GetPageCount());
    // The page must live in page_area, where the sizer lays it out and _show_page shows or hides
    // it.
    if (page->GetParent() != page_area) {
        page->Reparent(page_area);
    }
    _pages.insert(_pages.begin() + index, page);
    _page_texts.insert(_page_texts.begin() + index, text);
    _page_images.insert(_page_images.begin() + index, imageId);
    {
        ChangingScope changing(_changing_selection);
        listbox->Insert(text, index);
    }
    _page_sizer->Insert(index, page, 1, wxEXPAND);
    // New pages start hidden; only the selected page is shown.
    page->Hide();

    // Keeps _selection on the same page: selection 2 and an insert at 1 make it 3.
    if (_selection != wxNOT_FOUND && index <= _selection) {
        ++_selection;
    }
    if (_selection == wxNOT_FOUND || select) {
        ChangeSelection(index);
    } else {
        // The list-box highlight is set again to the shifted selection after the row insert.
        _select_in_listbox(_selection);
    }
    Layout();
    return true;
}

wxWindow* AccessibleListbook::RemovePage(int index) {
    if (!_valid(index)) {
        return nullptr;
    }
    wxWindow* page = _pages[index];
    _pages.erase(_pages.begin() + index);
    _page_texts.erase(_page_texts.begin() + index);
    _page_images.erase(_page_images.begin() + index);
    {
        ChangingScope changing(_changing_selection);
        listbox->Delete(index);
    }
    _page_sizer->Detach(page);
    page->Hide();

    if (_pages.empty()) {
        _selection = wxNOT_FOUND;
    } else if (index == _selection) {
        // Otherwise _show_page would hide whatever page has moved into the removed index. Removing
        // selected index 2 of three pages then selects min(2, 1) = 1.
        _selection = wxNOT_FOUND;  // the shown page is gone: nothing to hide
        ChangeSelection(std::min(index, GetPageCount() - 1));
    } else {
        // A page removed before the selection moves it down by one.
        if (index < _selection) {
            --_selection;
        }
        _select_in_listbox(_selection);
    }
    Layout();
    return page;
}

bool AccessibleListbook::DeletePage(int index) {
    wxWindow* page = RemovePage(index);
    if (page == nullptr) {
        return false;
    }
    // RemovePage has already detached and hidden the page, so only the window itself is left to
    // destroy.
    page->Destroy();
    return true;
}

bool AccessibleListbook::DeleteAllPages() {
    // Each page leaves the sizer before it is destroyed; no page-changing events are sent.
    for (wxWindow* page : _pages) {
        _page_sizer->Detach(page);
        page->Destroy();
    }
    _pages.clear();
    _page_texts.clear();
    _page_images.clear();
    {
        ChangingScope changing(_changing_selection);
        listbox->Clear();
    }
    _selection = wxNOT_FOUND;
    Layout();
    return true;
}

wxWindow* AccessibleListbook::GetPage(int index) const {
    return _valid(index) ? _pages[index] : nullptr;
}

wxString AccessibleListbook::GetPageText(int index) const {
    return _valid(index) ? _page_texts[index] : wxString();
}

bool AccessibleListbook::SetPageText(int index, const wxString& text) {
    if (!_valid(index)) {
        return false;
    }
    _page_texts[index] = text;
    ChangingScope changing(_changing_selection);
    listbox->SetString(index, text);
    return true;
}

int AccessibleListbook::GetPageImage(int index) const {
    return _valid(index) ? _page_images[index] : wxNOT_FOUND;
}

bool AccessibleListbook::SetPageImage(int index, int imageId) {
    if (!_valid(index)) {
        return false;
    }
    // The image id is only stored; the list box shows no images.
    _page_images[index] = imageId;
    return true;
}

// ---- Selection --------------------------------------------------------------

void AccessibleListbook::AdvanceSelection(bool forward) {
    const int count = GetPageCount();
    if (count == 0) {
        return;
    }
    if (_selection == wxNOT_FOUND) {
        SetSelection(0);
        return;
    }
    // Wraps around: with three pages, backward from 0 gives (0 + 2) % 3 = 2, forward from 2 gives
    // 0.
    SetSelection((_selection + (forward ? 1 : count - 1)) % count);
}

// Answers the previous selection on a change, the same index when nothing changes, and wxNOT_FOUND
// for a bad index or a vetoed change. sync_listbox is false when the user already moved the
// list-box highlight.
int AccessibleListbook::_set_selection(int index, bool emit_events, bool sync_listbox) {
    if (!_valid(index)) {
        return wxNOT_FOUND;
    }
    const int old_selection = _selection;
    if (index == old_selection) {
        if (sync_listbox) {
            _select_in_listbox(index);
        }
        return index;
    }
    // A handler vetoed the change, so the list box goes back to the page still shown.
    if (emit_events && !_send_event(wxEVT_LISTBOOK_PAGE_CHANGING, index, old_selection)) {
        if (sync_listbox) {
            _select_in_listbox(old_selection);
        }
        return wxNOT_FOUND;
    }
    _show_page(index, sync_listbox);
    if (emit_events) {
        _send_event(wxEVT_LISTBOOK_PAGE_CHANGED, index, old_selection);
    }
    return old_selection;
}

void AccessibleListbook::_show_page(int index, bool sync_listbox) {
    ChangingScope changing(_changing_selection);
    // Freezes page_area so the hide and the show are painted together.
    wxWindowUpdateLocker freeze(page_area);
    // _valid also rejects wxNOT_FOUND, so nothing is hidden when no page is shown.
    if (_valid(_selection)) {
        _pages[_selection]->Hide();
    }
    _pages[index]->Show();
    _selection = index;
    if (sync_listbox) {
        listbox->SetSelection(index);
    }
    page_area->Layout();
}

bool AccessibleListbook::_send_event(wxEventType type, int selection, int old_selection) {
    wxBookCtrlEvent event(type, GetId(), selection, old_selection);
    event.SetEventObject(this);
    GetEventHandler()->ProcessEvent(event);
    // IsAllowed turns false once a handler has vetoed the event.
    return event.IsAllowed();
}

void AccessibleListbook::_select_in_listbox(int index) {
    ChangingScope changing(_changing_selection);
    if (index == wxNOT_FOUND) {
        listbox->SetSelection(wxNOT_FOUND);
    } else if (index < static_cast<int>(listbox->GetCount())) {
        listbox->SetSelection(index);
    }
}

void AccessibleListbook::_on_listbox_selection(wxCommandEvent& event) {
    // Ignores events raised by the control's own list-box edits.
    if (_changing_selection) {
        return;
    }
    const int old_selection = _selection;
    const int chosen = listbox->GetSelection();
    const int result = _set_selection(chosen, true, false);
    // _set_selection was told not to touch the list box, so a veto or an empty choice is undone
    // here by highlighting the old page again.
    if (result == wxNOT_FOUND && old_selection != wxNOT_FOUND) {
        _select_in_listbox(old_selection);
    }
}

void AccessibleListbook::SetStaticLabel(const wxString& label) {
    list_label->SetLabel(label);
    set_accessible_name(listbox, accessible_name_from_label(label));
    Layout();
}

void AccessibleListbook::SetListWidth(int width) {
    _list_column->SetMinSize(wxSize(width, -1));
    Layout();
}

}  // namespace tarvio
