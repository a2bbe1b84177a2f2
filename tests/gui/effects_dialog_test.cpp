// The effects dialog: the table of built-in effect rows and their shown
// values, a built-in effects page on a real chain driven through its
// controls as the user would change them (value set, then the control's
// event), and the dialog in the real main window (pages, one at a time).
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/menuitem.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "audio/effects/effect_chain.h"
#include "audio/mixer/mixer.h"
#include "gui/effects/builtin_effect_table.h"
#include "gui/effects/builtin_effects_page.h"
#include "gui/effects/effect_value_format.h"
#include "gui/effects/effects_dialog.h"
#include "main_frame_fixture.h"
#include "qivwxcontrols/accessible_naming.h"
#include "qivwxcontrols/slider_value_text.h"

namespace tarvio::test {
namespace {

// Searches every section for the given title and label and returns a reference into `sections`,
// which must outlive it. Both names are needed because labels repeat: "Mix" is in Delay and
// Chorus, and "Threshold" and "Release" are in Compressor and Limiter. An unknown pair throws, so
// the test fails naming it.
const BuiltinEffectRow& find_row(const std::vector<BuiltinEffectSection>& sections,
                                 const std::string& section, const std::string& label) {
    for (const BuiltinEffectSection& s : sections)
        for (const BuiltinEffectRow& row : s.rows)
            if (s.title == section && row.label == label)
                return row;
    throw std::runtime_error("no row " + section + "/" + label);
}

// Sets the position first and then sends wxEVT_SLIDER through the slider's own handler, as a drag
// would. SetValue alone raises no event, so without the second step the page would never hear of
// the change.
void move_slider(wxSlider* slider, int position) {
    slider->SetValue(position);
    wxCommandEvent event(wxEVT_SLIDER, slider->GetId());
    event.SetEventObject(slider);
    // The event also carries the position, so a handler that reads either GetInt() or the slider's
    // value sees the same number.
    event.SetInt(position);
    slider->GetEventHandler()->ProcessEvent(event);
}

// The same two steps for a check box: SetValue raises no wxEVT_CHECKBOX, so the event is sent by
// hand with 1 or 0.
void tick(wxCheckBox* box, bool on) {
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(on ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
}

// ---- The table and the shown forms ---------------------------------------------------------

TEST(EffectValueFormatTest, EveryFormShowsThePositionWithItsSignUnitAndDecimal) {
    struct Case {
        EffectValueFormat format;
        int position;
        const char* shown;
    };
    // Signed decibels always carry a sign, even "+0 dB", while plain decibels show "0 dB". The
    // tenths forms divide by ten and keep one decimal, so 3 gives "0.3 Hz" and -5 gives "-0.5 ms",
    // keeping the sign below one.
    const Case cases[] = {
        {EffectValueFormat::kPercent, 33, "33%"},
        {EffectValueFormat::kMilliseconds, 300, "300 ms"},
        {EffectValueFormat::kSignedDecibels, 0, "+0 dB"},
        {EffectValueFormat::kSignedDecibels, 3, "+3 dB"},
        {EffectValueFormat::kSignedDecibels, -5, "-5 dB"},
        {EffectValueFormat::kDecibels, -20, "-20 dB"},
        {EffectValueFormat::kDecibels, 0, "0 dB"},
        {EffectValueFormat::kTenthsHertz, 10, "1.0 Hz"},
        {EffectValueFormat::kTenthsHertz, 3, "0.3 Hz"},
        {EffectValueFormat::kTenthsRatio, 40, "4.0:1"},
        {EffectValueFormat::kTenthsRatio, 25, "2.5:1"},
        {EffectValueFormat::kTenthsMilliseconds, 50, "5.0 ms"},
        {EffectValueFormat::kTenthsMilliseconds, -5, "-0.5 ms"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_effect_value(c.format, c.position), c.shown) << c.position;
}

TEST(BuiltinEffectTableTest, SectionsAndRowsStandInTheDialogsOrder) {
    // Checks the section titles, the effect names the chain uses, the enable labels built from the
    // titles, and the flat order of all row labels.
    const auto sections = builtin_effect_sections();
    std::vector<std::string> titles, names, rows;
    for (const BuiltinEffectSection& section : sections) {
        titles.push_back(section.title);
        names.emplace_back(section.effect_name);
        EXPECT_EQ(section.enable_name, "Enable " + section.title);
        for (const BuiltinEffectRow& row : section.rows)
            rows.push_back(row.label);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Reverb", "Delay", "Equalizer", "Chorus",
                                                "Compressor", "Limiter", "Gain"}));
    EXPECT_EQ(names, (std::vector<std::string>{"reverb", "delay", "eq", "chorus", "compressor",
                                               "limiter", "gain"}));
    // Flattened, the list checks both the order within each section and where each section ends.
    // The counts are 5 reverb, 3 delay, 3 equalizer, 3 chorus, 4 compressor, 2 limiter and 1 gain,
    // 21 rows in all.
    EXPECT_EQ(
        rows,
        (std::vector<std::string>{
            "Room Size", "Damping", "Wet Level",     "Dry Level",   "Width",          "Delay Time",
            "Feedback",  "Mix",     "Bass (200 Hz)", "Mid (1 kHz)", "Treble (8 kHz)", "Rate",
            "Depth",     "Mix",     "Threshold",     "Ratio",       "Attack",         "Release",
            "Threshold", "Release", "Gain"}));
}

// Each value is set on the chain through the row's own setter, then read back as a position and as
// text. For example, a delay time of 0.3 reads as 300 and "300 ms", and a chorus rate of 1.0 reads
// as 10 and "1.0 Hz".
TEST(BuiltinEffectTableTest, ChainValuesOpenAtTheirPositionsAndShowInTheirForm) {
    struct Case {
        const char* section;
        const char* label;
        double value;  // set on the chain through the row
        int position;
        const char* shown;
    };
    // In the last two cases, 0.337 times 100 is 33.7 and gives 33, and -2.7 gives -2, not -3.
    const Case cases[] = {
        {"Reverb", "Wet Level", 0.33, 33, "33%"},
        {"Compressor", "Ratio", 4.0, 40, "4.0:1"},
        {"Equalizer", "Bass (200 Hz)", 0.0, 0, "+0 dB"},
        {"Equalizer", "Treble (8 kHz)", -5.0, -5, "-5 dB"},
        {"Delay", "Delay Time", 0.3, 300, "300 ms"},
        {"Chorus", "Rate", 1.0, 10, "1.0 Hz"},
        {"Compressor", "Attack", 5.0, 50, "5.0 ms"},
        {"Limiter", "Threshold", -20.0, -20, "-20 dB"},
        {"Gain", "Gain", 3.0, 3, "+3 dB"},
        // Truncated toward zero, not rounded.
        {"Reverb", "Room Size", 0.337, 33, "33%"},
        {"Equalizer", "Mid (1 kHz)", -2.7, -2, "-2 dB"},
    };
    // The sections are held in a local because find_row returns references into them.
    const auto sections = builtin_effect_sections();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.label);
        // Each case gets a fresh chain, so one case's value cannot leak into the next.
        EffectChain chain(48000);
        const BuiltinEffectRow& row = find_row(sections, c.section, c.label);
        row.setter(chain, row.param, c.value);
        EXPECT_EQ(row.position_in(chain), c.position);
        EXPECT_EQ(row.shown(row.position_in(chain)), c.shown);
    }
    // A slider position gives the chain position / scale.
    EffectChain chain(48000);
    // apply goes the other way: the Ratio row turns slider position 25 into 2.5 on the chain.
    find_row(sections, "Compressor", "Ratio").apply(chain, 25);
    EXPECT_DOUBLE_EQ(*chain.get_param("compressor", "ratio"), 2.5);
}

// ASSERT_EQ ends the whole test at the first mismatch, rather than reporting every later position.
// SCOPED_TRACE names the row that failed.
TEST(BuiltinEffectTableTest, EveryRowsPositionReachesItsOwnParameterAndComesBack) {
    // Every whole position of every row: the wrong setter, parameter or
    // scale, or a rounding error on the way back, shows here.
    for (const BuiltinEffectSection& section : builtin_effect_sections()) {
        for (const BuiltinEffectRow& row : section.rows) {
            SCOPED_TRACE(section.title + "/" + row.label);
            // Each row gets one chain, and its positions are applied in rising order from
            // min_position to max_position inclusive.
            EffectChain chain(48000);
            for (int position = row.min_position; position <= row.max_position; ++position) {
                row.apply(chain, position);
                ASSERT_EQ(row.position_in(chain), position);
            }
        }
    }
}

// 1e300 is far beyond any int once scaled, and turning such a double into an int directly is
// undefined. The position must saturate at the int limits, in both directions.
TEST(BuiltinEffectTableTest, ValuesFarOutsideTheRangeOpenWithoutOverflow) {
    const auto sections = builtin_effect_sections();
    const BuiltinEffectRow& row = find_row(sections, "Delay", "Delay Time");
    EffectChain chain(48000);
    row.setter(chain, row.param, 1e300);
    EXPECT_EQ(row.position_in(chain), std::numeric_limits<int>::max());
    row.setter(chain, row.param, -1e300);
    EXPECT_EQ(row.position_in(chain), std::numeric_limits<int>::min());
}

// ---- A page on a real chain -------------------------------------------------------------------

class BuiltinEffectsPageTest : public testing::Test {
  protected:
    // The chain's values are set before the page is built, so the page must read them when it is
    // made: wet level 0.33 opens at 33, ratio 4.0 at 40, and only reverb is enabled. The chain's
    // master switch is never set here, so the page's chain box opens cleared.
    void SetUp() override {
        window = new wxFrame(nullptr, wxID_ANY, "page");
        chain.set_reverb_param({{"wet_level", 0.33}});
        chain.set_compressor_param({{"ratio", 4.0}});
        chain.enable_effect("reverb", true);
        page = new BuiltinEffectsPage(window, chain, "Deck 1");
    }
    // Destroying the frame also takes the page, a child window, so the page is never deleted
    // separately.
    void TearDown() override { window->Destroy(); }

    // Looks sections up by the chain's effect name, such as "reverb" or "eq", not by the shown
    // title.
    const BuiltinEffectsPage::Section& section(const std::string& name) const {
        for (const auto& s : page->sections())
            if (s.effect_name == name)
                return s;
        throw std::runtime_error("no section " + name);
    }
    wxSlider* slider(const std::string& effect, std::size_t row) const {
        // at() throws on a bad row index instead of reading past the end.
        return section(effect).rows.at(row).slider;
    }

    // The chain is a member, so it lives until the fixture goes, after TearDown has destroyed the
    // window.
    EffectChain chain{48000};
    wxFrame* window = nullptr;
    BuiltinEffectsPage* page = nullptr;
};

TEST_F(BuiltinEffectsPageTest, ControlsShowTheChainAndCarryTheirAccessibleNames) {
    EXPECT_EQ(page->chain_enable_box()->GetLabel(), "Enable effects for Deck 1");
    EXPECT_FALSE(page->chain_enable_box()->GetValue());
    ASSERT_EQ(page->sections().size(), 7u);
    // Each visible label is just "Enable", so the accessible name adds the chain name and section
    // title to tell the seven apart.
    const char* enable_names[] = {"Deck 1: Enable Reverb",     "Deck 1: Enable Delay",
                                  "Deck 1: Enable Equalizer",  "Deck 1: Enable Chorus",
                                  "Deck 1: Enable Compressor", "Deck 1: Enable Limiter",
                                  "Deck 1: Enable Gain"};
    std::size_t rows = 0;
    for (std::size_t i = 0; i < 7; ++i) {
        const auto& s = page->sections()[i];
        EXPECT_EQ(s.enable_box->GetLabel(), "Enable");
        EXPECT_EQ(get_accessible_name(s.enable_box), enable_names[i]);
        // Only reverb, at index 0, was enabled in SetUp, and a section's sliders are enabled only
        // when its box is ticked.
        EXPECT_EQ(s.enable_box->GetValue(), i == 0);
        for (const SliderRow& row : s.rows)
            EXPECT_EQ(row.slider->IsEnabled(), i == 0) << row.label->GetLabel();
        rows += s.rows.size();
    }
    EXPECT_EQ(rows, 21u);
    // The row label gets a trailing colon, while the value text uses the row's format.
    EXPECT_EQ(section("reverb").rows[2].label->GetLabel(), "Wet Level:");
    EXPECT_EQ(get_accessible_name(slider("reverb", 2)), "Deck 1: Wet Level");
    EXPECT_EQ(slider("reverb", 2)->GetValue(), 33);
    EXPECT_EQ(section("reverb").rows[2].value_text->GetLabel(), "33%");
    EXPECT_EQ(slider("compressor", 1)->GetValue(), 40);
    EXPECT_EQ(section("compressor").rows[1].value_text->GetLabel(), "4.0:1");
    // The text a screen reader gets for the slider must match the value label beside it.
    EXPECT_EQ(get_slider_value_text(slider("compressor", 1)), "4.0:1");
}

// In wx labels a single ampersand marks a mnemonic, and GetLabelText drops such marks. The test
// passes only if "Rock & Roll" reaches the label as a literal character, and the accessible names
// must keep it as well.
TEST_F(BuiltinEffectsPageTest, AnAmpersandInTheChainNameIsShownAndReadAsItStands) {
    auto* other = new BuiltinEffectsPage(window, chain, "Rock & Roll");
    EXPECT_EQ(other->chain_enable_box()->GetLabelText(), "Enable effects for Rock & Roll");
    EXPECT_EQ(get_accessible_name(other->chain_enable_box()), "Enable effects for Rock & Roll");
    EXPECT_EQ(get_accessible_name(other->sections()[0].enable_box), "Rock & Roll: Enable Reverb");
    EXPECT_EQ(get_accessible_name(other->sections()[0].rows[0].slider), "Rock & Roll: Room Size");
}

TEST_F(BuiltinEffectsPageTest, SwitchesGoToTheChainAndClearingKeepsTheValues) {
    // The page's chain box maps straight onto the chain's atomic `enabled` flag, both on and off.
    tick(page->chain_enable_box(), true);
    EXPECT_TRUE(chain.enabled.load());
    tick(page->chain_enable_box(), false);
    EXPECT_FALSE(chain.enabled.load());

    const auto& reverb = section("reverb");
    // The value is moved before the section is cleared. This shows that clearing disables the
    // sliders but leaves 0.70 on the chain and 70 on the slider.
    move_slider(slider("reverb", 2), 70);
    tick(reverb.enable_box, false);
    EXPECT_FALSE(chain.is_effect_enabled("reverb"));
    for (const SliderRow& row : reverb.rows)
        EXPECT_FALSE(row.slider->IsEnabled());
    EXPECT_EQ(slider("reverb", 2)->GetValue(), 70);
    EXPECT_DOUBLE_EQ(*chain.get_param("reverb", "wet_level"), 0.70);
    // Ticking the box again enables the sliders and keeps the same 0.70, so nothing was reset in
    // between.
    tick(reverb.enable_box, true);
    EXPECT_TRUE(chain.is_effect_enabled("reverb"));
    for (const SliderRow& row : reverb.rows)
        EXPECT_TRUE(row.slider->IsEnabled());
    EXPECT_DOUBLE_EQ(*chain.get_param("reverb", "wet_level"), 0.70);

    // The equalizer opened disabled, so ticking it must turn it on in the chain.
    tick(section("eq").enable_box, true);
    EXPECT_TRUE(chain.is_effect_enabled("eq"));
}

TEST_F(BuiltinEffectsPageTest, MovingASliderUpdatesTextValueTextAndChain) {
    wxSlider* ratio = slider("compressor", 1);
    // Position 25 becomes 2.5 through the tenths scale. The gain row below has a scale of one, so
    // -7 becomes -7.0 dB and shows as "-7 dB".
    move_slider(ratio, 25);
    EXPECT_DOUBLE_EQ(*chain.get_param("compressor", "ratio"), 2.5);
    EXPECT_EQ(section("compressor").rows[1].value_text->GetLabel(), "2.5:1");
    EXPECT_EQ(get_slider_value_text(ratio), "2.5:1");
    move_slider(slider("gain", 0), -7);
    EXPECT_DOUBLE_EQ(*chain.get_param("gain", "gain_db"), -7.0);
    EXPECT_EQ(section("gain").rows[0].value_text->GetLabel(), "-7 dB");
}

TEST_F(BuiltinEffectsPageTest, TheWetSliderChangesWhatTheChainRenders) {
    // The chain's switch is turned on here, and reverb is already enabled from SetUp.
    tick(page->chain_enable_box(), true);
    move_slider(slider("reverb", 2), 0);    // wet
    move_slider(slider("reverb", 3), 100);  // dry
    // The block is interleaved stereo, 4096 frames. The tail sums absolute samples from frame 64
    // onward, at index 128, past the click itself.
    auto render = [this] {
        // A click, then its tail: with no wet signal the tail is silent.
        std::vector<float> block(2 * 4096, 0.0f);
        // Indices 0 and 1 are the left and right samples of the first frame.
        block[0] = block[1] = 1.0f;
        chain.process(block.data(), 4096);
        double tail = 0.0;
        for (std::size_t i = 2 * 64; i < block.size(); ++i)
            tail += std::abs(block[i]);
        return tail;
    };
    // The exact 0.0 demands no wet signal at all, not merely a small one, when wet is 0 and dry is
    // 100.
    EXPECT_EQ(render(), 0.0);
    move_slider(slider("reverb", 2), 100);
    // The second render runs on the same chain, and with wet at 100 its tail must be above 0.01.
    EXPECT_GT(render(), 0.01);
}

// ---- The dialog in the main window ------------------------------------------------------------

class EffectsDialogTest : public MainFrameTest {
  protected:
    void open_effects() {
        // Sends the effects menu command through the frame's handler, the same path a menu choice
        // takes.
        wxCommandEvent event(wxEVT_MENU, frame->effects_menu_item->GetId());
        frame->GetEventHandler()->ProcessEvent(event);
    }
};

// The master and ten decks make 11 chains, each with a built-in page and a VST page, so there are
// 22 entries. The master comes first, then the decks in order, so entry 2 is deck 0's built-in
// page and entry 21 is deck 9's VST page.
TEST_F(EffectsDialogTest, TenDecksGiveTwentyTwoPagesInChainOrder) {
    write_settings();
    open_frame();
    ASSERT_EQ(frame->mixer->num_decks, 10);
    // Gain is enabled before the dialog opens, so the master page must open with its last section,
    // Gain, ticked.
    frame->mixer->master_effects().enable_effect("gain", true);
    open_effects();
    EffectsDialog* dialog = frame->_effects_dialog;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetTitle(), "Audio Effects");
    ASSERT_EQ(dialog->category_list->GetCount(), 22u);
    ASSERT_EQ(dialog->pages.size(), 22u);
    EXPECT_EQ(dialog->category_list->GetString(0), "Master: Built-in Effects");
    EXPECT_EQ(dialog->category_list->GetString(1), "Master: VST Plugins");
    EXPECT_EQ(dialog->category_list->GetString(2).utf8_string(),
              deck(0).name() + ": Built-in Effects");
    EXPECT_EQ(dialog->category_list->GetString(21).utf8_string(), deck(9).name() + ": VST Plugins");
    EXPECT_EQ(dialog->category_list->GetSelection(), 0);
    EXPECT_EQ(get_accessible_name(dialog->category_list), "Effect Chains");
    EXPECT_GE(dialog->GetSize().GetWidth(), 700);
    EXPECT_GE(dialog->GetSize().GetHeight(), 600);
    // A minimum size equal to the size means the dialog cannot be shrunk below its opening size.
    EXPECT_EQ(dialog->GetMinSize(), dialog->GetSize());

    auto* master = dynamic_cast<BuiltinEffectsPage*>(dialog->pages[0]);
    ASSERT_NE(master, nullptr);
    EXPECT_TRUE(master->sections().back().enable_box->GetValue());
    EXPECT_TRUE(dialog->pages[0]->IsShown());
    // SetSelection raises no wxEVT_LISTBOX, so the event is sent by hand. Entry 4 is the second
    // deck's built-in page, since 2 and 3 belong to the first deck.
    dialog->category_list->SetSelection(4);
    wxCommandEvent select(wxEVT_LISTBOX, dialog->category_list->GetId());
    select.SetEventObject(dialog->category_list);
    select.SetInt(4);
    dialog->category_list->GetEventHandler()->ProcessEvent(select);
    EXPECT_EQ(dialog->shown_page(), 4);
    // Exactly one page may be shown, the one selected.
    for (std::size_t i = 0; i < dialog->pages.size(); ++i)
        EXPECT_EQ(dialog->pages[i]->IsShown(), i == 4) << i;
}

TEST_F(EffectsDialogTest, TheCommandRaisesTheOpenDialogAndClosingForgetsIt) {
    write_settings();
    open_frame();
    open_effects();
    EffectsDialog* first = frame->_effects_dialog;
    ASSERT_NE(first, nullptr);
    // A second command must reuse the open dialog. The loop over the frame's children checks that
    // no second one was made.
    open_effects();
    EXPECT_EQ(frame->_effects_dialog, first);
    int dialogs = 0;
    for (wxWindow* child : frame->GetChildren())
        dialogs += dynamic_cast<EffectsDialog*>(child) != nullptr;
    EXPECT_EQ(dialogs, 1);

    // Changes stay in the chain after closing, and the next dialog shows them.
    auto* master = dynamic_cast<BuiltinEffectsPage*>(first->pages[0]);
    // Section 0, row 2 is Reverb's wet level, so 61 becomes 0.61 on the master chain.
    move_slider(master->sections()[0].rows[2].slider, 61);
    first->Close();
    // The pointer is cleared at once, but the window may go only later, so wait_for polls until no
    // child is an EffectsDialog.
    EXPECT_EQ(frame->_effects_dialog, nullptr);
    EXPECT_TRUE(wait_for([this] {
        for (wxWindow* child : frame->GetChildren())
            if (dynamic_cast<EffectsDialog*>(child) != nullptr)
                return false;
        return true;
    }));
    // The value stays on the master chain after the dialog is gone.
    EXPECT_DOUBLE_EQ(*frame->mixer->master_effects().get_param("reverb", "wet_level"), 0.61);
    open_effects();
    ASSERT_NE(frame->_effects_dialog, nullptr);
    master = dynamic_cast<BuiltinEffectsPage*>(frame->_effects_dialog->pages[0]);
    // A new dialog reads 61 back from the chain, not from the dialog that was closed.
    EXPECT_EQ(master->sections()[0].rows[2].slider->GetValue(), 61);
}

}  // namespace
}  // namespace tarvio::test
