/*
 * Forwards every row, cell, check and selection call to whichever control the constructor built,
 * chosen by use_dataview and reached through _dataview or _listctrl. Values go in as variants: the
 * check-box column is reduced to a truth value and every other cell to text, so both back-ends
 * show the same strings. A per-row application value lives in _row_data, which inserts and deletes
 * keep index-aligned with the control's rows. On the data-view back-end, check toggles come back
 * as value-changed events. These are turned into EVT_ITEM_CHECKED, and a row refresh follows so
 * screen readers see the new state.
 */
#include "qivwxcontrols/universal_list_ctrl.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "qivwxcontrols/accessible_naming.h"

namespace tarvio {

namespace {

// Reduces a cell value to a check state by its variant type. A null variant, which _convert_row
// supplies for a missing value, reads as unchecked.
bool truth_value(const wxVariant& value) {
    if (value.IsNull()) {
        return false;
    }
    const wxString type = value.GetType();
    if (type == "bool") {
        return value.GetBool();
    }
    if (type == "long") {
        return value.GetLong() != 0;
    }
    if (type == "double") {
        return value.GetDouble() != 0.0;
    }
    if (type == "longlong") {
        return value.GetLongLong() != 0;
    }
    // Text: the forms GetItemText gives back and the usual spellings of
    // "off" read as false, any other text as true.
    wxString text = value.MakeString().Trim(true).Trim(false).Lower();
    // For example, " Off " trims and lowers to "off" and is false, and the "False" that text_value
    // and GetItemText produce lowers to "false". Text such as "yes" or "2" is true.
    return !(text.empty() || text == "false" || text == "0" || text == "no" || text == "off");
}

// Uses the shortest text that reads back to the same double, so 0.1 stays "0.1" and not a long
// fixed-digit form.
wxString double_text(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) {
        return wxString::FromCDouble(value);
    }
    std::string text(buffer, end);
    // A whole number gets ".0", so 3.0 turns "3" into "3.0" and never reads like an integer. inf
    // and nan are left bare, and "1e+20" already holds an exponent.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return wxString::FromUTF8(text);
}

// bool shows as "True" or "False", the same spellings GetItemText gives for data-view check cells.
// Those round-trip through truth_value.
wxString text_value(const wxVariant& value) {
    if (value.IsNull()) {
        return {};
    }
    const wxString type = value.GetType();
    if (type == "bool") {
        return value.GetBool() ? "True" : "False";
    }
    if (type == "double") {
        return double_text(value.GetDouble());
    }
    return value.MakeString();
}

// The list styles in the data-view list's terms. The low 16 bits of a style
// are the control's own and mean different things to the two controls
// (wxLC_HRULES is wxDV_NO_HEADER, wxLC_REPORT wxDV_VARIABLE_LINE_HEIGHT), so
// they are translated; border and other window bits pass unchanged.
long dataview_style(long list_style) {
    // Keeps the bits above 0xFFFF (borders and window flags) and rebuilds the control-specific
    // ones. For example, the default wxLC_REPORT | wxBORDER_SUNKEN keeps the border, drops
    // wxLC_REPORT and gains wxDV_MULTIPLE.
    long style = list_style & ~0xFFFFL;
    if (list_style & wxLC_HRULES) {
        style |= wxDV_HORIZ_RULES;
    }
    if (list_style & wxLC_VRULES) {
        style |= wxDV_VERT_RULES;
    }
    if (list_style & wxLC_NO_HEADER) {
        style |= wxDV_NO_HEADER;
    }
    // The data-view list is multiple-selection unless wxLC_SINGLE_SEL was given.
    if (!(list_style & wxLC_SINGLE_SEL)) {
        style |= wxDV_MULTIPLE;
    }
    return style;
}

}  // namespace

// Windows keeps the native list unless it is forced. Every other platform always gets the
// data-view list.
bool UniversalListCtrl::uses_dataview(bool force_dataview) {
#if defined(__WXMSW__)
    return force_dataview;
#else
    (void)force_dataview;
    return true;
#endif
}

UniversalListCtrl::UniversalListCtrl(wxWindow* parent, const wxSize& size, long style,
                                     bool checkboxes, bool force_dataview)
    : UniversalListCtrl(parent, uses_dataview(force_dataview) ? Backend::dataview : Backend::native,
                        size, style, checkboxes) {}

UniversalListCtrl::UniversalListCtrl(wxWindow* parent, Backend backend, const wxSize& size,
                                     long style, bool checkboxes)
    : use_dataview(backend == Backend::dataview), checkboxes(checkboxes) {
    if (use_dataview) {
        auto* dataview = new wxDataViewListCtrl(parent, wxID_ANY, wxDefaultPosition, size,
                                                dataview_style(style));
        control = dataview;
        dataview->Bind(wxEVT_DATAVIEW_ITEM_VALUE_CHANGED,
                       &UniversalListCtrl::_on_dataview_value_changed, this);
    } else {
        auto* list = new wxListCtrl(parent, wxID_ANY, wxDefaultPosition, size, style);
        control = list;
        if (checkboxes) {
            list->EnableCheckBoxes(true);
        }
    }
}

// These are unchecked casts; each is valid only on the back-end that use_dataview names.
wxDataViewListCtrl* UniversalListCtrl::_dataview() const {
    return static_cast<wxDataViewListCtrl*>(control);
}

wxListCtrl* UniversalListCtrl::_listctrl() const {
    return static_cast<wxListCtrl*>(control);
}

// ---- Columns ----------------------------------------------------------------

void UniversalListCtrl::InsertColumn(int col, const wxString& heading, int width, bool checkbox) {
    // Only one check-box column is tracked; a later one replaces the earlier index. The index is
    // stored as given, while the data-view list appends, so the two agree only when columns are
    // inserted in order.
    if (checkbox) {
        _checkbox_column = col;
    }
    if (use_dataview) {
        if (checkbox) {
            // The check cell is activatable so the user can toggle it; text cells are inert.
            _dataview()->AppendToggleColumn(heading, wxDATAVIEW_CELL_ACTIVATABLE, width);
        } else {
            _dataview()->AppendTextColumn(heading, wxDATAVIEW_CELL_INERT, width);
        }
        return;
    }
    // The native list's check box belongs to the row and shows in column 0.
    _listctrl()->InsertColumn(col, heading, wxLIST_FORMAT_LEFT, width);
}

int UniversalListCtrl::GetColumnCount() const {
    return use_dataview ? static_cast<int>(_dataview()->GetColumnCount())
                        : _listctrl()->GetColumnCount();
}

void UniversalListCtrl::SetColumnWidth(int col, int width) {
    // Out-of-range columns are ignored, so GetColumn is only reached with an existing index.
    if (col < 0 || col >= GetColumnCount()) {
        return;
    }
    if (use_dataview) {
        _dataview()->GetColumn(col)->SetWidth(width);
    } else {
        _listctrl()->SetColumnWidth(col, width);
    }
}

int UniversalListCtrl::GetColumnWidth(int col) const {
    if (col < 0 || col >= GetColumnCount()) {
        return 0;
    }
    return use_dataview ? _dataview()->GetColumn(col)->GetWidth()
                        : _listctrl()->GetColumnWidth(col);
}

void UniversalListCtrl::AutosizeColumn(int col) {
    SetColumnWidth(col, wxLIST_AUTOSIZE);
}

// ---- Rows -------------------------------------------------------------------

wxVector<wxVariant> UniversalListCtrl::_convert_row(const Row& entry) const {
    // The store reads one value per column: missing values are filled in and
    // surplus ones dropped.
    const int columns = GetColumnCount();
    wxVector<wxVariant> values;
    values.reserve(columns);
    for (int col = 0; col < columns; ++col) {
        // For example, with three columns and a one-value row, columns 1 and 2 get null variants,
        // which become empty text or unchecked.
        const wxVariant value = col < static_cast<int>(entry.size()) ? entry[col] : wxVariant();
        if (_is_checkbox_column(col)) {
            values.push_back(wxVariant(truth_value(value)));
        } else {
            values.push_back(wxVariant(text_value(value)));
        }
    }
    return values;
}

void UniversalListCtrl::_insert_native_row(long index, const Row& entry) {
    wxListCtrl* list = _listctrl();
    const int columns = std::max(1, list->GetColumnCount());
    const wxVariant first = entry.empty() ? wxVariant() : entry[0];
    long row;
    // When column 0 is the check-box column, the item text stays empty and the first value sets
    // the row's check box. It does so only if native check boxes were enabled.
    if (_checkbox_column == 0) {
        row = list->InsertItem(index, wxString());
        if (checkboxes) {
            list->CheckItem(row, truth_value(first));
        }
    } else {
        row = list->InsertItem(index, text_value(first));
    }
    // Values past the column count are dropped, and missing values leave their cells unset.
    for (int col = 1; col < columns && col < static_cast<int>(entry.size()); ++col) {
        list->SetItem(row, col, text_value(entry[col]));
    }
}

void UniversalListCtrl::Append(const Row& entry) {
    InsertRow(GetItemCount(), entry);
}

void UniversalListCtrl::AppendRow(const Row& entry, std::any data) {
    Append(entry);
    // Append has already inserted an empty data slot at the end, which this fills.
    SetRowData(GetItemCount() - 1, std::move(data));
}

void UniversalListCtrl::InsertRow(int index, const Row& entry, std::any data) {
    const int count = GetItemCount();
    // For example, index -3 becomes 0, and index 99 with 5 rows becomes 5, an append.
    index = std::clamp(index, 0, count);
    // Rows added to the control directly have no stored value yet: line the
    // values up with the rows before inserting, so each stays with its row.
    if (static_cast<int>(_row_data.size()) < count) {
        _row_data.resize(count);
    }
    _row_data.insert(_row_data.begin() + index, std::move(data));
    if (use_dataview) {
        _dataview()->InsertItem(index, _convert_row(entry));
    } else {
        _insert_native_row(index, entry);
    }
}

bool UniversalListCtrl::DeleteRow(int index) {
    if (!_valid_row(index)) {
        return false;
    }
    if (use_dataview) {
        _dataview()->DeleteItem(index);
    } else {
        _listctrl()->DeleteItem(index);
    }
    // _row_data can be shorter than the row count, so only an existing slot is erased.
    if (index < static_cast<int>(_row_data.size())) {
        _row_data.erase(_row_data.begin() + index);
    }
    return true;
}

void UniversalListCtrl::DeleteAllItems() {
    if (use_dataview) {
        _dataview()->DeleteAllItems();
    } else {
        _listctrl()->DeleteAllItems();
    }
    _row_data.clear();
}

wxString UniversalListCtrl::GetItemText(int row, int col) const {
    if (!_valid_row(row) || col < 0 || col >= GetColumnCount()) {
        return {};
    }
    // On the native list the check-box column reads back as the cell's stored text, not as the
    // check state.
    if (!use_dataview) {
        return _listctrl()->GetItemText(row, col);
    }
    if (_is_checkbox_column(col)) {
        return IsChecked(row) ? "True" : "False";
    }
    return _dataview()->GetTextValue(row, col);
}

void UniversalListCtrl::SetItemText(int row, int col, const wxVariant& value) {
    if (!_valid_row(row)) {
        return;
    }
    // The check-box column is routed to SetChecked before the range check, which SetChecked makes
    // for itself.
    if (_is_checkbox_column(col)) {
        SetChecked(row, truth_value(value));
        return;
    }
    if (col < 0 || col >= GetColumnCount()) {
        return;
    }
    if (use_dataview) {
        _dataview()->SetTextValue(text_value(value), row, col);
        // Like check cells, text cells keep what a screen reader reads
        // until the row is reported as changed.
        _refresh_accessible_row(row);
    } else {
        _listctrl()->SetItem(row, col, text_value(value));
    }
}

// The result has exactly one entry per column, in the form SetRow accepts back.
UniversalListCtrl::Row UniversalListCtrl::GetRow(int row) const {
    Row values;
    if (!_valid_row(row)) {
        return values;
    }
    const int columns = GetColumnCount();
    for (int col = 0; col < columns; ++col) {
        if (_is_checkbox_column(col)) {
            values.push_back(wxVariant(IsChecked(row)));
        } else {
            values.push_back(wxVariant(GetItemText(row, col)));
        }
    }
    return values;
}

// Each value goes through SetItemText, so values beyond the last column are ignored. On the
// data-view list, each text cell also triggers its own row refresh.
void UniversalListCtrl::SetRow(int row, const Row& values) {
    if (!_valid_row(row)) {
        return;
    }
    for (size_t col = 0; col < values.size(); ++col) {
        SetItemText(row, static_cast<int>(col), values[col]);
    }
}

void UniversalListCtrl::SetRowData(int row, std::any data) {
    if (!_valid_row(row)) {
        return;
    }
    // Pads with empty values up to the row count, so a row that has no slot yet can be given one.
    if (static_cast<int>(_row_data.size()) < GetItemCount()) {
        _row_data.resize(GetItemCount());
    }
    _row_data[row] = std::move(data);
}

std::any UniversalListCtrl::GetRowData(int row) const {
    if (!_valid_row(row) || row >= static_cast<int>(_row_data.size())) {
        return {};
    }
    return _row_data[row];
}

int UniversalListCtrl::GetItemCount() const {
    return use_dataview ? _dataview()->GetItemCount() : _listctrl()->GetItemCount();
}

// ---- Check boxes ------------------------------------------------------------

void UniversalListCtrl::SetChecked(int index, bool checked) {
    // Without a check-box column there is nothing to set on either back-end.
    if (_checkbox_column < 0 || !_valid_row(index)) {
        return;
    }
    if (!use_dataview) {
        // On the native list the call has an effect only if check boxes were enabled in the
        // constructor.
        if (checkboxes) {
            _listctrl()->CheckItem(index, checked);
        }
        return;
    }
    if (_checkbox_column >= GetColumnCount()) {
        return;
    }
    // Cleared before the toggle, so a value-changed event raised inside SetToggleValue (whose
    // handler refreshes the row) can be seen here, and the refresh is not run a second time.
    _row_refreshed = false;
    _dataview()->SetToggleValue(checked, index, _checkbox_column);
    // The value-changed event normally brings the screen reader's view up to
    // date; make sure of it where the toolkit raised none.
    if (!_row_refreshed) {
        _refresh_accessible_row(index);
    }
}

bool UniversalListCtrl::IsChecked(int index) const {
    if (_checkbox_column < 0 || !_valid_row(index)) {
        return false;
    }
    if (!use_dataview) {
        return checkboxes && _listctrl()->IsItemChecked(index);
    }
    if (_checkbox_column >= GetColumnCount()) {
        return false;
    }
    return _dataview()->GetToggleValue(index, _checkbox_column);
}

// ---- Selection and focus ----------------------------------------------------

int UniversalListCtrl::GetSelectedRow() const {
    // With several rows selected, the data-view list's GetSelection gives an invalid item, so -1
    // is returned. The native list gives the lowest selected index.
    if (use_dataview) {
        const wxDataViewItem item = _dataview()->GetSelection();
        return item.IsOk() ? _dataview()->ItemToRow(item) : -1;
    }
    return static_cast<int>(_listctrl()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

std::vector<int> UniversalListCtrl::GetSelectedRows() const {
    std::vector<int> rows;
    if (use_dataview) {
        wxDataViewItemArray items;
        _dataview()->GetSelections(items);
        for (const wxDataViewItem& item : items) {
            if (item.IsOk()) {
                rows.push_back(_dataview()->ItemToRow(item));
            }
        }
        // Sorted ascending, matching the index order of the native walk below.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // The walk starts from -1; each call returns the next selected index after the previous one,
    // until it returns -1.
    for (long row = _listctrl()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = _listctrl()->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        rows.push_back(static_cast<int>(row));
    }
    return rows;
}

bool UniversalListCtrl::IsSelected(int index) const {
    if (!_valid_row(index)) {
        return false;
    }
    if (use_dataview) {
        return _dataview()->IsRowSelected(index);
    }
    return _listctrl()->GetItemState(index, wxLIST_STATE_SELECTED) != 0;
}

void UniversalListCtrl::SelectRow(int index) {
    if (!_valid_row(index)) {
        return;
    }
    if (use_dataview) {
        if (GetColumnCount() > 0) {
            _dataview()->SelectRow(index);
            _dataview()->EnsureVisible(_dataview()->RowToItem(index));
        }
        return;
    }
    // The row becomes both selected and focused. In a multiple-selection native list, rows
    // selected earlier stay selected.
    const long state = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;
    _listctrl()->SetItemState(index, state, state);
    _listctrl()->EnsureVisible(index);
}

void UniversalListCtrl::SelectRows(const std::vector<int>& indices) {
    // Clears the selection first and skips invalid indices. Unlike SelectRow, it neither moves the
    // focus nor scrolls.
    ClearSelection();
    for (int index : indices) {
        if (!_valid_row(index)) {
            continue;
        }
        if (use_dataview) {
            _dataview()->SelectRow(index);
        } else {
            _listctrl()->SetItemState(index, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
    }
}

void UniversalListCtrl::ClearSelection() {
    if (use_dataview) {
        _dataview()->UnselectAll();
        return;
    }
    // GetSelectedRows is taken once as a copy, so unselecting rows inside the loop does not
    // disturb the walk.
    for (int row : GetSelectedRows()) {
        _listctrl()->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    }
}

void UniversalListCtrl::SetFocus() {
    control->SetFocus();
}

void UniversalListCtrl::FocusRow(int index) {
    if (!_valid_row(index)) {
        return;
    }
    if (use_dataview) {
        const wxDataViewItem item = _dataview()->RowToItem(index);
        // In a single-selection data-view list the current row is the
        // selected one (wx keeps them together); in a multiple-selection
        // list the selection stays as it is.
        _dataview()->SetCurrentItem(item);
        _dataview()->EnsureVisible(item);
        return;
    }
    // Only the focused bit is set, so the selection stays as it is.
    _listctrl()->SetItemState(index, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    _listctrl()->EnsureVisible(index);
}

void UniversalListCtrl::EnsureVisible(int index) {
    if (!_valid_row(index)) {
        return;
    }
    if (use_dataview) {
        _dataview()->EnsureVisible(_dataview()->RowToItem(index));
    } else {
        _listctrl()->EnsureVisible(index);
    }
}

int UniversalListCtrl::GetFocusedRow() const {
    if (use_dataview) {
        const wxDataViewItem item = _dataview()->GetCurrentItem();
        return item.IsOk() ? _dataview()->ItemToRow(item) : -1;
    }
    return static_cast<int>(_listctrl()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED));
}

void UniversalListCtrl::SetAccessibleName(const wxString& name) {
    control->SetName(name);
    set_accessible_name(control, name);
}

// ---- Events -----------------------------------------------------------------

void UniversalListCtrl::_bind_list_event(wxEventType event_type, ListHandler handler) {
    // Data-view check handlers are only stored here; the value-changed handler bound in the
    // constructor calls them. On the native list, both checked and unchecked events are mapped to
    // EVT_ITEM_CHECKED.
    if (event_type == EVT_ITEM_CHECKED) {
        if (use_dataview) {
            _checked_handlers.push_back(std::move(handler));
            return;
        }
        // The state comes from IsChecked, not from the native event, so SetInt always carries the
        // row's current check state.
        auto normalised = [this, handler](wxListEvent& native) {
            wxListEvent event(EVT_ITEM_CHECKED, control->GetId());
            event.SetEventObject(control);
            event.SetIndex(native.GetIndex());
            event.SetInt(IsChecked(static_cast<int>(native.GetIndex())) ? 1 : 0);
            handler(event);
            // The native event is skipped only if the handler skipped the translated one, so
            // default processing follows the handler's choice.
            native.Skip(event.GetSkipped());
        };
        control->Bind(wxEVT_LIST_ITEM_CHECKED, normalised);
        control->Bind(wxEVT_LIST_ITEM_UNCHECKED, normalised);
        return;
    }
    // Row selected.
    if (!use_dataview) {
        control->Bind(wxEVT_LIST_ITEM_SELECTED, std::move(handler));
        return;
    }
    // A selection change that leaves nothing selected carries an invalid item and is reported as
    // index -1.
    control->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this, handler](wxDataViewEvent& native) {
        wxListEvent event(wxEVT_LIST_ITEM_SELECTED, control->GetId());
        event.SetEventObject(control);
        const wxDataViewItem item = native.GetItem();
        event.SetIndex(item.IsOk() ? _dataview()->ItemToRow(item) : -1);
        handler(event);
        native.Skip(event.GetSkipped());
    });
}

void UniversalListCtrl::_on_dataview_value_changed(wxDataViewEvent& event) {
    if (_refreshing_row) {
        return;  // raised again by our own row refresh: already reported
    }
    // Only check-box column changes are translated; other columns' events go on unchanged.
    if (!_is_checkbox_column(event.GetColumn())) {
        event.Skip();
        return;
    }
    const wxDataViewItem item = event.GetItem();
    const int row = item.IsOk() ? _dataview()->ItemToRow(item) : -1;
    // The row is -1 when the event carries no item. Then checked is false and the refresh returns
    // early on the invalid row.
    const bool checked = row >= 0 && IsChecked(row);
    // The refresh runs before the handlers, so a screen reader has the new state by then. It also
    // sets _row_refreshed, telling a SetChecked in progress that its refresh is done.
    _refresh_accessible_row(row);

    wxListEvent checked_event(EVT_ITEM_CHECKED, control->GetId());
    checked_event.SetEventObject(control);
    checked_event.SetIndex(row);
    checked_event.SetInt(checked ? 1 : 0);
    // A handler may rebuild the list: iterate over a copy.
    const std::vector<ListHandler> handlers = _checked_handlers;
    for (const ListHandler& handler : handlers) {
        handler(checked_event);
    }
    event.Skip();
}

void UniversalListCtrl::_refresh_accessible_row(int row) {
    // Does nothing on the native back-end, for an invalid row, or while a refresh is already
    // running. The last case stops the store's re-raised events from recursing.
    if (!use_dataview || !_valid_row(row) || _refreshing_row) {
        return;
    }
    // The tree view's accessible cells take their checked state from the
    // row-changed signal; the store raises value-changed events again on the
    // way, which the flag keeps from being reported twice.
    _refreshing_row = true;
    _dataview()->GetStore()->RowChanged(row);
    _refreshing_row = false;
    // Only SetChecked clears this flag, so setting it here records that a refresh ran since that
    // call began.
    _row_refreshed = true;
}

}  // namespace tarvio
