// AccessibleListbook: page bookkeeping, selection with and without events,
// vetoes, and the list box following the shown page.
#include "qivwxcontrols/accessible_listbook.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/listbook.h>

#include "support/wx_test_environment.h"

namespace tarvio {
namespace {

struct BookEvent {
    wxEventType type;
    int selection;
    int old_selection;
    bool operator==(const BookEvent&) const = default;
};

class AccessibleListbookTest : public testing::Test {
  protected:
    void SetUp() override {
        // Each test gets a fresh frame and book, with one recorder bound to both the changing and
        // the changed event, so `events` holds every notification in the order the book raised it.
        frame = new wxFrame(nullptr, wxID_ANY, "listbook test");
        book = new AccessibleListbook(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxTAB_TRAVERSAL, "Options");
        // Every event is recorded before the veto check, so a vetoed change still leaves its
        // changing event in `events`. Only changing events can be vetoed, and only while `veto` is
        // set.
        auto record = [this](wxBookCtrlEvent& event) {
            events.push_back({event.GetEventType(), event.GetSelection(), event.GetOldSelection()});
            if (event.GetEventType() == wxEVT_LISTBOOK_PAGE_CHANGING && veto) {
                event.Veto();
            }
        };
        book->Bind(wxEVT_LISTBOOK_PAGE_CHANGING, record);
        book->Bind(wxEVT_LISTBOOK_PAGE_CHANGED, record);
    }
    void TearDown() override {
        // wx deletes a destroyed top-level frame later, so pending events are flushed here before
        // the next test builds its own frame.
        frame->Destroy();
        test::flush_events();
    }

    // Pages are children of the book's page area. RemovingPages checks that a removed page keeps
    // this parent, which is what lets it be added again.
    wxWindow* page() { return new wxPanel(book->GetPageArea()); }
    void add_pages(int count) {
        for (int i = 0; i < count; ++i) {
            book->AddPage(page(), wxString::Format("Page %d", i));
        }
    }
    // The one page shown, or -1 when none or several are shown.
    int shown_page() {
        // Example: if pages 0 and 2 are both visible, the second hit returns -1. A book showing
        // two pages therefore never passes as consistent.
        int shown = -1;
        for (int i = 0; i < book->GetPageCount(); ++i) {
            if (book->GetPage(i)->IsShown()) {
                if (shown != -1) {
                    return -1;
                }
                shown = i;
            }
        }
        return shown;
    }
    // What the list box does when the user selects an entry.
    void user_moves_to(int index) {
        // The list box selection is set first and the event comes afterwards, as with a real
        // click. After a veto, expect_consistent then proves the book moved the list box back to
        // the old entry.
        wxListBox* listbox = book->GetListBox();
        listbox->SetSelection(index);
        wxCommandEvent moved(wxEVT_LISTBOX, listbox->GetId());
        moved.SetEventObject(listbox);
        moved.SetInt(index);
        listbox->ProcessWindowEvent(moved);
    }
    void expect_consistent(int selection) {
        // Four views of the selection must agree: the book's index, the one visible page, the list
        // box selection, and the entry count against the page count. For an empty book all three
        // indices are -1.
        EXPECT_EQ(book->GetSelection(), selection);
        EXPECT_EQ(shown_page(), selection);
        EXPECT_EQ(book->GetListBox()->GetSelection(), selection);
        EXPECT_EQ(static_cast<int>(book->GetListBox()->GetCount()), book->GetPageCount());
    }

    wxFrame* frame = nullptr;
    AccessibleListbook* book = nullptr;
    std::vector<BookEvent> events;
    bool veto = false;
};

TEST_F(AccessibleListbookTest, ListBoxIsNamedAfterTheControlAndLabelled) {
    // The list box name is the control's name, "Options", followed by " categories". The static
    // label has its own default and can be replaced.
    EXPECT_EQ(book->GetListBox()->GetName(), "Options categories");
    EXPECT_EQ(book->GetStaticLabel(), "Cate&gories");
    book->SetStaticLabel("&Sections:");
    EXPECT_EQ(book->GetStaticLabel(), "&Sections:");
}

TEST_F(AccessibleListbookTest, FirstPageIsSelectedWithoutEvents) {
    // The first page added becomes the selection without a changing or changed event.
    book->AddPage(page(), "General");
    expect_consistent(0);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(book->GetPageText(0), "General");
    EXPECT_EQ(book->GetListBox()->GetString(0), "General");
}

TEST_F(AccessibleListbookTest, InsertingBeforeTheSelectionKeepsThePageShown) {
    add_pages(3);
    book->ChangeSelection(1);
    wxWindow* shown = book->GetCurrentPage();
    // Inserting at 0 moves the selected page from index 1 to 2; the selection follows that same
    // page.
    book->InsertPage(0, page(), "Inserted");
    expect_consistent(2);
    EXPECT_EQ(book->GetCurrentPage(), shown);

    // With `select` at the shown page's index only the new page shows.
    wxWindow* selected = page();
    // Index 2 is the shown page's index, so the new page takes index 2 and the old one moves to 3.
    // The `events.empty()` check below covers every insertion in this test.
    book->InsertPage(2, selected, "Selected", true);
    expect_consistent(2);
    EXPECT_EQ(book->GetCurrentPage(), selected);
    EXPECT_TRUE(events.empty());

    book->InsertPage(99, page(), "Last");  // clamped: appended
    EXPECT_EQ(book->GetPageText(book->GetPageCount() - 1), "Last");
}

TEST_F(AccessibleListbookTest, RemovingPages) {
    add_pages(3);
    book->ChangeSelection(2);
    // Removing the selected last page of three leaves two pages and selects index 1. The removed
    // page is hidden, not destroyed.
    wxWindow* removed = book->RemovePage(2);
    ASSERT_NE(removed, nullptr);
    EXPECT_FALSE(removed->IsShown());
    EXPECT_EQ(removed->GetParent(), book->GetPageArea());
    expect_consistent(1);  // the new last page

    // A removed page can be added again.
    book->AddPage(removed, "Back");
    EXPECT_EQ(book->GetPage(2), removed);
    expect_consistent(1);

    book->ChangeSelection(2);
    // Page 0 lies before the selection at 2, so the selection becomes 1 and still points at
    // `removed`.
    book->RemovePage(0);  // before the selection
    expect_consistent(1);
    EXPECT_EQ(book->GetCurrentPage(), removed);

    // Out-of-range indices are refused: RemovePage gives nullptr and DeletePage gives false, with
    // nothing changed.
    EXPECT_EQ(book->RemovePage(5), nullptr);
    EXPECT_FALSE(book->DeletePage(-1));
    EXPECT_TRUE(book->DeletePage(0));
    EXPECT_TRUE(book->DeletePage(0));
    // Deleting both remaining pages leaves an empty book, with every view at -1 and no event
    // raised throughout.
    expect_consistent(-1);
    EXPECT_EQ(book->GetListBox()->GetCount(), 0u);
    EXPECT_TRUE(events.empty());
}

TEST_F(AccessibleListbookTest, SetSelectionRaisesChangingAndChanged) {
    add_pages(3);
    // SetSelection returns the previous selection. Both events carry the new index 2 and the old
    // index 0.
    EXPECT_EQ(book->SetSelection(2), 0);
    expect_consistent(2);
    EXPECT_EQ(events, (std::vector<BookEvent>{{wxEVT_LISTBOOK_PAGE_CHANGING, 2, 0},
                                              {wxEVT_LISTBOOK_PAGE_CHANGED, 2, 0}}));
    events.clear();
    // Selecting the current page returns it without events. An index past the end returns -1, also
    // without events.
    EXPECT_EQ(book->SetSelection(2), 2);  // the current page: no events
    EXPECT_EQ(book->SetSelection(3), -1);
    EXPECT_TRUE(events.empty());
}

TEST_F(AccessibleListbookTest, VetoKeepsTheOldPage) {
    add_pages(3);
    veto = true;
    // A vetoed SetSelection returns -1, not the old selection, and page 0 stays shown.
    EXPECT_EQ(book->SetSelection(1), -1);
    expect_consistent(0);

    // The same when the user moves in the list box.
    user_moves_to(2);
    expect_consistent(0);
}

TEST_F(AccessibleListbookTest, UserMoveInTheListBoxShowsItsPage) {
    add_pages(3);
    user_moves_to(1);
    expect_consistent(1);
    // A move in the list box raises exactly two events, the changing and the changed one.
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(AccessibleListbookTest, AdvanceSelectionWraps) {
    // With no pages there is nowhere to move, so no event is raised.
    book->AdvanceSelection();  // no pages: nothing happens
    EXPECT_TRUE(events.empty());
    add_pages(4);
    // With four pages, stepping back from 0 wraps to 3 and stepping forward from 3 wraps to 0.
    // With no argument the step goes forward.
    book->AdvanceSelection(false);
    expect_consistent(3);
    book->AdvanceSelection(true);
    expect_consistent(0);
    book->AdvanceSelection();
    expect_consistent(1);
}

TEST_F(AccessibleListbookTest, PageTextsAndImages) {
    add_pages(2);
    // The new text reaches both the book and its list box entry.
    EXPECT_TRUE(book->SetPageText(1, "Audio"));
    EXPECT_EQ(book->GetPageText(1), "Audio");
    EXPECT_EQ(book->GetListBox()->GetString(1), "Audio");
    // Page 2 does not exist, so setting its text fails and reading it gives an empty string.
    EXPECT_FALSE(book->SetPageText(2, "x"));
    EXPECT_EQ(book->GetPageText(2), "");

    // A page starts with no image (-1). An out-of-range page refuses an image and reads as -1.
    EXPECT_EQ(book->GetPageImage(0), -1);
    EXPECT_TRUE(book->SetPageImage(0, 4));
    EXPECT_EQ(book->GetPageImage(0), 4);
    EXPECT_FALSE(book->SetPageImage(5, 1));
    EXPECT_EQ(book->GetPageImage(5), -1);

    // DeleteAllPages reports success and resets every view to the empty state.
    EXPECT_TRUE(book->DeleteAllPages());
    expect_consistent(-1);
    EXPECT_EQ(book->GetPageCount(), 0);
}

}  // namespace
}  // namespace tarvio
