// UniversalListCtrl on both back-ends: columns, rows and their stored values,
// check boxes, selection and focus, the normalised events and batch_update.
#include "qivwxcontrols/universal_list_ctrl.h"

#include <stdexcept>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "support/wx_test_environment.h"

namespace tarvio {
namespace {

using Backend = UniversalListCtrl::Backend;

// Parameterised by back-end, so each TEST_P below runs once on the native list and once on the
// data-view list.
class UniversalListCtrlTest : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "list test");
        make_list(wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
    }
    void make_list(long style) {
        // make_list can be called again inside a test. The new wrapper replaces the old one, and
        // its control becomes the frame's only sizer item.
        list = std::make_unique<UniversalListCtrl>(frame, GetParam(), wxDefaultSize, style, true);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(list->GetControl(), 1, wxEXPAND);
        frame->SetSizer(sizer);
    }
    void TearDown() override {
        // The wrapper is released before the frame that parents its control is destroyed.
        list.reset();
        frame->Destroy();
        test::flush_events();
    }

    // Columns "Play" (check box), "Deck", "File" and three rows.
    void fill() {
        list->InsertColumn(0, "Play", 80, true);
        list->InsertColumn(1, "Deck", 80);
        list->InsertColumn(2, "File");
        list->Append({false, "Deck 1", "a.wav"});
        list->Append({true, "Deck 2", "b.wav"});
        // The last cell is the integer 42 rather than text, which CellsReadBackAsTextAndCheckState
        // reads back as "42".
        list->Append({false, "Deck 3", 42});
    }

    std::vector<wxString> column_texts(int col) {
        std::vector<wxString> texts;
        for (int row = 0; row < list->GetItemCount(); ++row) {
            texts.push_back(list->GetItemText(row, col));
        }
        return texts;
    }

    wxFrame* frame = nullptr;
    std::unique_ptr<UniversalListCtrl> list;
};

TEST(UniversalListCtrlBackend, LinuxAndMacUseTheDataViewList) {
#ifdef __WXMSW__
    // Without forcing, only MSW builds get the native list; passing true selects the data-view
    // list on every platform.
    EXPECT_FALSE(UniversalListCtrl::uses_dataview(false));
#else
    EXPECT_TRUE(UniversalListCtrl::uses_dataview(false));
#endif
    EXPECT_TRUE(UniversalListCtrl::uses_dataview(true));

    auto* frame = new wxFrame(nullptr, wxID_ANY, "backend");
    // With this overload, the last argument true yields the data-view back-end even though the
    // fourth is false.
    UniversalListCtrl forced(frame, wxDefaultSize, wxLC_REPORT, false, true);
    EXPECT_TRUE(forced.use_dataview);
    EXPECT_NE(dynamic_cast<wxDataViewListCtrl*>(forced.GetControl()), nullptr);
    UniversalListCtrl native(frame, Backend::native);
    EXPECT_NE(dynamic_cast<wxListCtrl*>(native.GetControl()), nullptr);
    frame->Destroy();
}

TEST_P(UniversalListCtrlTest, ColumnsCountAndWidths) {
    fill();
    EXPECT_EQ(list->GetColumnCount(), 3);
    list->SetColumnWidth(1, 123);
    frame->Show();  // the data-view list knows its widths once shown
    // The loop processes events until the width reads back as 123, since the data-view list
    // reports widths only once shown.
    test::process_events_until([&] { return list->GetColumnWidth(1) == 123; });
    EXPECT_EQ(list->GetColumnWidth(1), 123);
    // Widths of absent columns, whether 7 or -1, read as 0, and setting one changes nothing.
    list->SetColumnWidth(7, 50);  // ignored
    EXPECT_EQ(list->GetColumnWidth(7), 0);
    EXPECT_EQ(list->GetColumnWidth(-1), 0);
}

TEST_P(UniversalListCtrlTest, CellsReadBackAsTextAndCheckState) {
    fill();
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(column_texts(1), (std::vector<wxString>{"Deck 1", "Deck 2", "Deck 3"}));
    EXPECT_EQ(list->GetItemText(2, 2), "42");  // numbers become their decimal text
    // Rows outside 0..count-1 read as an empty string on both back-ends.
    EXPECT_EQ(list->GetItemText(5, 1), "");
    EXPECT_EQ(list->GetItemText(-1, 1), "");

    // The check-box column: "True"/"False" on the data-view list, the
    // (empty) cell text on the native list.
    const wxString expected = list->use_dataview ? "True" : "";
    EXPECT_EQ(list->GetItemText(1, 0), expected);

    // GetRow gives the stored values, so the check cell comes back as a bool. A row past the end
    // gives an empty vector.
    const UniversalListCtrl::Row row = list->GetRow(1);
    ASSERT_EQ(row.size(), 3u);
    EXPECT_TRUE(row[0].GetBool());
    EXPECT_EQ(row[1].GetString(), "Deck 2");
    EXPECT_EQ(row[2].GetString(), "b.wav");
    EXPECT_TRUE(list->GetRow(3).empty());
}

TEST_P(UniversalListCtrlTest, SetRowAndSetItemTextIncludingTheCheckColumn) {
    fill();
    // The double 2.5 is shown as the text "2.5".
    list->SetRow(0, {true, "Jingles", 2.5});
    EXPECT_TRUE(list->IsChecked(0));
    EXPECT_EQ(list->GetItemText(0, 1), "Jingles");
    EXPECT_EQ(list->GetItemText(0, 2), "2.5");

    // On the check column a value is taken as a truth value, including the
    // texts the data-view list gives back.
    const struct {
        wxVariant value;
        bool checked;
    } cases[] = {{false, false}, {"True", true}, {"False", false}, {1L, true}, {"", false}};
    for (const auto& c : cases) {
        list->SetItemText(0, 0, c.value);
        EXPECT_EQ(list->IsChecked(0), c.checked) << c.value.MakeString();
    }
    // Writes to row 9 are ignored, and SetRow never appends a row.
    list->SetItemText(9, 1, "ignored");
    list->SetRow(9, {true});
    EXPECT_EQ(list->GetItemCount(), 3);
}

TEST_P(UniversalListCtrlTest, RowDataStaysWithItsRow) {
    fill();  // three rows added without values
    EXPECT_FALSE(list->GetRowData(0).has_value());

    // Values are std::any, so each read names the stored type. A row without a value gives an
    // empty any.
    list->AppendRow({false, "Deck 4", ""}, 4);
    EXPECT_EQ(std::any_cast<int>(list->GetRowData(3)), 4);

    // An index past the end appends.
    list->InsertRow(100, {false, "Deck 5", ""}, 5);
    EXPECT_EQ(list->GetItemText(4, 1), "Deck 5");
    EXPECT_EQ(std::any_cast<int>(list->GetRowData(4)), 5);

    // Inserting among rows that have no stored value keeps every value with
    // its row.
    list->InsertRow(1, {false, "Inserted", ""}, std::string("mid"));
    EXPECT_EQ(list->GetItemText(1, 1), "Inserted");
    EXPECT_EQ(std::any_cast<std::string>(list->GetRowData(1)), "mid");
    EXPECT_FALSE(list->GetRowData(2).has_value());
    EXPECT_EQ(std::any_cast<int>(list->GetRowData(4)), 4);
    EXPECT_EQ(std::any_cast<int>(list->GetRowData(5)), 5);

    // A negative index inserts at the front, so "mid" shifts from index 1 to 2.
    list->InsertRow(-3, {false, "First", ""});
    EXPECT_EQ(list->GetItemText(0, 1), "First");
    EXPECT_EQ(std::any_cast<std::string>(list->GetRowData(2)), "mid");

    list->SetRowData(0, 7);
    EXPECT_EQ(std::any_cast<int>(list->GetRowData(0)), 7);
    list->SetRowData(99, 1);  // ignored
    EXPECT_FALSE(list->GetRowData(99).has_value());
}

TEST_P(UniversalListCtrlTest, DeleteRowChecksTheIndex) {
    fill();
    // Row 2 is given the value 3 so the test can follow it when rows before it are deleted.
    list->SetRowData(2, 3);
    EXPECT_FALSE(list->DeleteRow(-1));
    EXPECT_FALSE(list->DeleteRow(3));
    EXPECT_EQ(list->GetItemCount(), 3);

    // Deleting row 0 moves the value 3 from index 2 to 1 together with its row.
    EXPECT_TRUE(list->DeleteRow(0));
    EXPECT_EQ(column_texts(1), (std::vector<wxString>{"Deck 2", "Deck 3"}));
    EXPECT_EQ(std::any_cast<int>(list->GetRowData(1)), 3);

    // Clear also drops stored values, so a row appended afterwards at index 0 has none.
    list->Clear();
    EXPECT_EQ(list->GetItemCount(), 0);
    list->Append({false, "again", ""});
    EXPECT_FALSE(list->GetRowData(0).has_value());
}

TEST_P(UniversalListCtrlTest, CheckBoxes) {
    fill();
    list->SetChecked(0, true);
    list->SetChecked(1, false);
    EXPECT_TRUE(list->IsChecked(0));
    EXPECT_FALSE(list->IsChecked(1));
    // Checking a row past the end does nothing. Outside the rows, IsChecked reads false.
    list->SetChecked(3, true);  // outside the rows: ignored
    EXPECT_FALSE(list->IsChecked(3));
    EXPECT_FALSE(list->IsChecked(-1));
}

TEST_P(UniversalListCtrlTest, WithoutACheckColumnCheckingDoesNothing) {
    // With no column created as a check column, SetChecked leaves the state false and does not
    // touch the text cell.
    list->InsertColumn(0, "Deck");
    list->Append({"Deck 1"});
    list->SetChecked(0, true);
    EXPECT_FALSE(list->IsChecked(0));
    EXPECT_EQ(list->GetItemText(0, 0), "Deck 1");
}

TEST_P(UniversalListCtrlTest, SelectionAndFocus) {
    // wx keeps the focused row selected in single-selection lists on GTK;
    // focus and selection are separate in a multiple-selection list.
    make_list(wxLC_REPORT | wxBORDER_SUNKEN);
    EXPECT_EQ(list->GetSelectedRow(), -1);  // empty list
    fill();
    EXPECT_EQ(list->GetSelectedRow(), -1);  // nothing selected
    EXPECT_TRUE(list->GetSelectedRows().empty());

    list->SelectRow(1);
    EXPECT_EQ(list->GetSelectedRow(), 1);
    EXPECT_TRUE(list->IsSelected(1));
    EXPECT_FALSE(list->IsSelected(0));
    EXPECT_FALSE(list->IsSelected(7));
    // An out-of-range SelectRow is ignored and keeps the current selection.
    list->SelectRow(9);  // ignored
    EXPECT_EQ(list->GetSelectedRow(), 1);

    // Focusing another row changes neither selection nor check state.
    list->FocusRow(2);
    EXPECT_EQ(list->GetFocusedRow(), 2);
    EXPECT_EQ(list->GetSelectedRow(), 1);
    EXPECT_FALSE(list->IsChecked(2));

    list->ClearSelection();
    EXPECT_EQ(list->GetSelectedRow(), -1);
}

TEST_P(UniversalListCtrlTest, SelectRowsSkipsInvalidIndices) {
    make_list(wxLC_REPORT | wxBORDER_SUNKEN);  // multiple selection
    fill();
    list->SelectRow(0);
    // SelectRows replaces the earlier selection of row 0 and skips 7 and -1. The rows come back in
    // ascending order, whatever order they were given in.
    list->SelectRows({2, 7, -1, 1});
    EXPECT_EQ(list->GetSelectedRows(), (std::vector<int>{1, 2}));
    list->ClearSelection();
    EXPECT_TRUE(list->GetSelectedRows().empty());
}

TEST_P(UniversalListCtrlTest, BatchUpdateThawsAlsoWhenAChangeFails) {
    fill();
    try {
        // The guard from batch_update freezes the control, and its destructor thaws it even while
        // an exception unwinds. The change made before the throw stays.
        auto batch = list->batch_update();
        EXPECT_TRUE(list->GetControl()->IsFrozen());
        list->SetRow(0, {true, "changed", ""});
        throw std::runtime_error("change failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(list->GetControl()->IsFrozen());
    EXPECT_EQ(list->GetItemText(0, 1), "changed");
}

INSTANTIATE_TEST_SUITE_P(BothBackends, UniversalListCtrlTest,
                         testing::Values(Backend::native, Backend::dataview),
                         [](const testing::TestParamInfo<Backend>& info) {
                             // These suffixes name each test instance after its back-end.
                             return info.param == Backend::native ? "native" : "dataview";
                         });

// ---- Events -------------------------------------------------------------------

struct CheckRecord {
    // One check notification, the row and the state the event reported, comparable as a whole
    // sequence.
    long row;
    bool checked;
    bool operator==(const CheckRecord&) const = default;
};

class DataViewEventsTest : public testing::Test {
  protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "events");
        // This suite always uses the data-view back-end, which makes the static_cast in dataview()
        // valid.
        list = std::make_unique<UniversalListCtrl>(frame, Backend::dataview);
        list->InsertColumn(0, "Play", 80, true);
        list->InsertColumn(1, "Deck");
        list->Append({false, "Deck 1"});
        list->Append({false, "Deck 2"});
        list->Bind(UniversalListCtrl::EVT_ITEM_CHECKED, [this](wxListEvent& event) {
            checks.push_back({event.GetIndex(), event.IsChecked()});
        });
    }
    void TearDown() override {
        list.reset();
        frame->Destroy();
        test::flush_events();
    }
    wxDataViewListCtrl* dataview() { return static_cast<wxDataViewListCtrl*>(list->GetControl()); }

    wxFrame* frame = nullptr;
    std::unique_ptr<UniversalListCtrl> list;
    std::vector<CheckRecord> checks;
};

TEST_F(DataViewEventsTest, ToggleInTheStoreReachesTheHandlerOnce) {
    // The toggle renderer changes the value through the model like this when
    // the user switches a check box.
    wxDataViewListStore* store = dataview()->GetStore();
    // Changing the check column through the store, as the toggle renderer does, gives exactly one
    // check event with the row and the new state.
    store->ChangeValue(wxVariant(true), dataview()->RowToItem(1), 0);
    EXPECT_EQ(checks, (std::vector<CheckRecord>{{1, true}}));
    EXPECT_TRUE(list->IsChecked(1));

    // A text cell's change is not a check event.
    store->ChangeValue(wxVariant(wxString("renamed")), dataview()->RowToItem(0), 1);
    EXPECT_EQ(checks.size(), 1u);
}

TEST_F(DataViewEventsTest, ProgramToggleIsReportedOnceWithItsState) {
    // The toolkit reports the program's own changes too; the row refresh
    // for screen readers adds no second report.
    list->SetChecked(0, true);
    // Each program toggle is reported once with its state: two calls give two records.
    list->SetChecked(0, false);
    EXPECT_EQ(checks, (std::vector<CheckRecord>{{0, true}, {0, false}}));
}

TEST_F(DataViewEventsTest, SelectionChangeCarriesTheRowOrMinusOne) {
    std::vector<long> rows;
    list->Bind(wxEVT_LIST_ITEM_SELECTED,
               [&rows](wxListEvent& event) { rows.push_back(event.GetIndex()); });
    wxDataViewEvent selected(wxEVT_DATAVIEW_SELECTION_CHANGED, dataview(),
                             dataview()->RowToItem(1));
    dataview()->ProcessWindowEvent(selected);
    // An empty item, meaning nothing selected, arrives as row -1. Both changes come through as
    // wxEVT_LIST_ITEM_SELECTED.
    wxDataViewEvent cleared(wxEVT_DATAVIEW_SELECTION_CHANGED, dataview(), wxDataViewItem());
    dataview()->ProcessWindowEvent(cleared);
    EXPECT_EQ(rows, (std::vector<long>{1, -1}));
}

TEST(NativeListEvents, CheckEventCarriesRowAndState) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "native events");
    UniversalListCtrl list(frame, Backend::native, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL,
                           true);
    list.InsertColumn(0, "Play", 80, true);
    list.InsertColumn(1, "Deck");
    list.Append({false, "Deck 1"});
    list.Append({false, "Deck 2"});
    std::vector<CheckRecord> checks;
    list.Bind(UniversalListCtrl::EVT_ITEM_CHECKED, [&checks](wxListEvent& event) {
        checks.push_back({event.GetIndex(), event.IsChecked()});
    });

    // The generic list raises its checked events also for the program's
    // changes; the state comes from the list.
    static_cast<wxListCtrl*>(list.GetControl())->CheckItem(1, true);
    list.SetChecked(1, false);
    EXPECT_EQ(checks, (std::vector<CheckRecord>{{1, true}, {1, false}}));

    std::vector<long> selected;
    list.Bind(wxEVT_LIST_ITEM_SELECTED,
              [&selected](wxListEvent& e) { selected.push_back(e.GetIndex()); });
    // A select event raised on the native control reaches handlers bound on the wrapper with its
    // index unchanged.
    wxListEvent select(wxEVT_LIST_ITEM_SELECTED, list.GetControl()->GetId());
    select.SetIndex(0);
    list.GetControl()->ProcessWindowEvent(select);
    EXPECT_EQ(selected, (std::vector<long>{0}));
    frame->Destroy();
}

TEST(DataViewWithoutColumns, SelectRowDoesNothing) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "no columns");
    UniversalListCtrl list(frame, Backend::dataview);
    // An empty row in a list without columns; SelectRow on it selects nothing, and GetSelectedRow
    // stays -1.
    list.Append({});
    list.SelectRow(0);
    EXPECT_EQ(list.GetSelectedRow(), -1);
    frame->Destroy();
}

}  // namespace
}  // namespace tarvio
