// UniversalListCtrl: a multi-column list with an optional check box per row,
// over one of two wx controls: the data-view list (wxDataViewListCtrl, always
// on Linux and macOS, where screen readers handle it better) or the native
// report list (wxListCtrl in report view). Callers address rows by index and
// cells by row and column and never branch on the back-end; selection and
// check-box changes reach them as wxListEvent in one form on both.
//
// It is not a window: it owns a control made as a child of the caller's
// parent (destroyed with it), placed through GetControl().
//
// On GTK the data-view list's check cells keep a stale checked state for
// screen readers after a toggle unless the row is reported as changed; the
// list does that for toggles by the user and by the program alike.
//
// Threads: user-interface thread only; no locking.
#pragma once

#include <any>
#include <functional>
#include <type_traits>
#include <vector>

#include <wx/dataview.h>
#include <wx/listctrl.h>
#include <wx/variant.h>

namespace tarvio {

class UniversalListCtrl {
  public:
    /// A row's values in column order: the check-box column's value is taken
    /// as a truth value, every other value shown as its plain text.
    using Row = std::vector<wxVariant>;
    using ListHandler = std::function<void(wxListEvent&)>;

    /// Check-box changes: the event's GetIndex() is the row (-1 when the
    /// toolkit gave no row) and IsChecked() the new state.
    inline static const wxEventTypeTag<wxListEvent> EVT_ITEM_CHECKED{wxNewEventType()};

    /// A scope for a run of changes: the control stays frozen while it lives.
    class BatchUpdate {
      public:
        explicit BatchUpdate(wxWindow* control) : _control(control) { _control->Freeze(); }
        ~BatchUpdate() { _control->Thaw(); }
        BatchUpdate(const BatchUpdate&) = delete;
        BatchUpdate& operator=(const BatchUpdate&) = delete;

      private:
        wxWindow* _control;
    };

    /// The data-view list is used on Linux and macOS, or when
    /// `force_dataview`; otherwise the native report list. `style` goes to
    /// the native list as is and to the data-view list in its terms (rules,
    /// header, single or multiple selection). `checkboxes` switches the native list's
    /// check boxes on (the data-view list needs a check-box column only).
    UniversalListCtrl(wxWindow* parent, const wxSize& size = wxDefaultSize,
                      long style = wxLC_REPORT | wxBORDER_SUNKEN, bool checkboxes = false,
                      bool force_dataview = false);

    enum class Backend { native, dataview };
    /// Builds the given back-end whatever the platform (the native report
    /// list exists everywhere); for tests and platform checks.
    UniversalListCtrl(wxWindow* parent, Backend backend, const wxSize& size = wxDefaultSize,
                      long style = wxLC_REPORT | wxBORDER_SUNKEN, bool checkboxes = false);
    UniversalListCtrl(const UniversalListCtrl&) = delete;
    UniversalListCtrl& operator=(const UniversalListCtrl&) = delete;

    /// Whether the data-view back-end is used on this platform with this flag.
    static bool uses_dataview(bool force_dataview);

    const bool use_dataview;
    const bool checkboxes;

    // Columns. Insert in order 0, 1, 2, ...: the data-view list always
    // appends; the native list shows the check box in column 0.
    void InsertColumn(int col, const wxString& heading, int width = wxLIST_AUTOSIZE,
                      bool checkbox = false);
    int GetColumnCount() const;
    void SetColumnWidth(int col, int width);
    int GetColumnWidth(int col) const;
    void AutosizeColumn(int col);

    // Rows.
    void Append(const Row& entry);
    void AppendRow(const Row& entry, std::any data = {});
    /// `index` is clamped into 0 ... count.
    void InsertRow(int index, const Row& entry, std::any data = {});
    bool DeleteRow(int index);
    void DeleteAllItems();
    void Clear() { DeleteAllItems(); }
    /// The data-view list gives "True" or "False" for the check-box column.
    wxString GetItemText(int row, int col = 0) const;
    void SetItemText(int row, int col, const wxVariant& value);
    /// All cells, the check-box column as a bool variant, the rest as text.
    Row GetRow(int row) const;
    void SetRow(int row, const Row& values);
    void SetRowData(int row, std::any data);
    /// The row's application value; empty when none was stored.
    std::any GetRowData(int row) const;
    int GetItemCount() const;

    // Check boxes.
    void SetChecked(int index, bool checked);
    bool IsChecked(int index) const;

    // Selection and focus.
    int GetSelectedRow() const;
    std::vector<int> GetSelectedRows() const;
    bool IsSelected(int index) const;
    void SelectRow(int index);
    void SelectRows(const std::vector<int>& indices);
    void ClearSelection();
    void SetFocus();
    /// Moves the focus (current row) without touching selection or check
    /// state in a multiple-selection list; single-selection lists of wxGTK
    /// keep the focused row selected.
    void FocusRow(int index);
    void EnsureVisible(int index);
    int GetFocusedRow() const;

    // Redraw control.
    void Freeze() { control->Freeze(); }
    void Thaw() { control->Thaw(); }
    [[nodiscard]] BatchUpdate batch_update() { return BatchUpdate(control); }

    wxWindow* GetControl() const { return control; }

    /// Gives the list the name a screen reader reads for it (and the window
    /// name), e.g. "Deck Selection".
    void SetAccessibleName(const wxString& name);

    /// wxEVT_LIST_ITEM_SELECTED and EVT_ITEM_CHECKED reach `handler` as
    /// wxListEvent on both back-ends (the index is -1 for a selection that
    /// became empty); every other event kind is bound on the control as is.
    template <typename EventTag, typename Functor>
    void Bind(const EventTag& event_type, Functor handler) {
        if constexpr (std::is_same_v<EventTag, wxEventTypeTag<wxListEvent>>) {
            if (event_type == wxEVT_LIST_ITEM_SELECTED || event_type == EVT_ITEM_CHECKED) {
                _bind_list_event(event_type, ListHandler(std::move(handler)));
                return;
            }
        }
        control->Bind(event_type, std::move(handler));
    }
    template <typename EventTag, typename Class, typename EventArg, typename Handler>
    void Bind(const EventTag& event_type, void (Class::*method)(EventArg&), Handler* object) {
        Bind(event_type, [object, method](EventArg& event) { (object->*method)(event); });
    }

  private:
    wxDataViewListCtrl* _dataview() const;
    wxListCtrl* _listctrl() const;
    bool _valid_row(int row) const { return row >= 0 && row < GetItemCount(); }
    bool _is_checkbox_column(int col) const {
        return _checkbox_column >= 0 && col == _checkbox_column;
    }
    wxVector<wxVariant> _convert_row(const Row& entry) const;
    void _insert_native_row(long index, const Row& entry);
    void _bind_list_event(wxEventType event_type, ListHandler handler);
    void _on_dataview_value_changed(wxDataViewEvent& event);
    void _refresh_accessible_row(int row);

    int _checkbox_column = -1;
    std::vector<std::any> _row_data;
    wxWindow* control = nullptr;
    std::vector<ListHandler> _checked_handlers;
    // True while the store reports a row as changed; the value-changed
    // events that this raises again are not passed on.
    bool _refreshing_row = false;
    // Set when a row refresh ran, so SetChecked refreshes only once.
    bool _row_refreshed = false;
};

}  // namespace tarvio
