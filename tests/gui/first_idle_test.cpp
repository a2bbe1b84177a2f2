// FirstIdle: start-up work held until the window's first idle event, run
// once and in order; work added later runs at the next turn of the loop;
// work not run when the holder goes is dropped.
#include "gui/first_idle.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "support/wx_test_environment.h"

namespace tarvio {
namespace {

class FirstIdleTest : public testing::Test {
  protected:
    FirstIdleTest() : frame_(new wxFrame(nullptr, wxID_ANY, "first idle")) { frame_->Show(); }
    ~FirstIdleTest() override { frame_->Destroy(); }

    wxFrame* frame_;
    std::string ran_;
};

TEST_F(FirstIdleTest, HeldTasksRunOnceInOrderAtTheFirstIdleAndLaterOnesAtTheNextTurn) {
    FirstIdle first_idle(*frame_);
    first_idle.add([this] { ran_ += "a"; });
    first_idle.add([this] { ran_ += "b"; });
    EXPECT_EQ(ran_, "");
    EXPECT_FALSE(first_idle.passed());

    ASSERT_TRUE(test::process_events_until([&] { return first_idle.passed(); }));
    EXPECT_EQ(ran_, "ab");

    first_idle.add([this] { ran_ += "c"; });
    EXPECT_EQ(ran_, "ab");  // not inside add
    ASSERT_TRUE(test::process_events_until([&] { return ran_ == "abc"; }));
    test::flush_events();
    EXPECT_EQ(ran_, "abc");  // nothing ran twice
}

TEST_F(FirstIdleTest, TasksNotRunWhenTheHolderGoesAreDropped) {
    auto first_idle = std::make_unique<FirstIdle>(*frame_);
    first_idle->add([this] { ran_ += "never"; });
    first_idle.reset();
    test::flush_events();
    test::flush_events();
    EXPECT_EQ(ran_, "");
}

}  // namespace
}  // namespace tarvio
