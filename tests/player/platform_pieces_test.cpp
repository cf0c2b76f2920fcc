// The player's own platform pieces: its hidden window, the application's
// exception handler behind it, and ownership by a collection.
#include <gtest/gtest.h>

#include <stdexcept>

#include "application.h"
#include "vx_player.h"

using namespace player;

namespace {

// A player subclass that handles messages of its own, as a derived
// component may.
class HandlingPlayer : public TVxPlayer {
public:
    // The same number is sent to a plain TVxPlayer in the first test, which answers 0; a 7 can
    // therefore come only from this override.
    static constexpr std::uint32_t kAnswered = 0x0400;
    static constexpr std::uint32_t kFailing = 0x0401;

    // The base is not called and other messages leave Result as it came, so the session-end answer
    // of 1 expected from this class does not depend on Dispatch.
    void Dispatch(TMessage& Message) override {
        if (Message.Msg == kAnswered) Message.Result = 7;
        if (Message.Msg == kFailing) throw std::runtime_error("handler failed");
    }
};

class HiddenWindowTest : public ::testing::Test {
protected:
    // The application object outlives each test, while the handler below captures test locals by
    // reference; left installed, it would write to variables that no longer exist.
    ~HiddenWindowTest() override { Application().SetExceptionHandler(nullptr); }
};

TEST_F(HiddenWindowTest, AnswersSessionEndAndIgnoresOtherMessages) {
    TVxPlayer p;
    ASSERT_NE(p.WindowHandle(), nullptr);
    EXPECT_EQ(SendWindowMessage(p.WindowHandle(), WM_QUERYENDSESSION), 1);
    EXPECT_EQ(SendWindowMessage(p.WindowHandle(), 0x0400, 1, 2), 0);

    TVxPlayer other;
    EXPECT_NE(other.WindowHandle(), p.WindowHandle());
    void* gone = nullptr;
    {
        TVxPlayer shortLived;
        gone = shortLived.WindowHandle();
    }
    // The handle is kept past its player's life: a window still registered would answer 1 here.
    EXPECT_EQ(SendWindowMessage(gone, WM_QUERYENDSESSION), 0);
}

TEST_F(HiddenWindowTest, DispatchFailuresReachTheApplicationHandler) {
    HandlingPlayer p;
    TObject* sender = nullptr;
    std::string message;
    Application().SetExceptionHandler([&](TObject& Sender, std::exception_ptr error) {
        sender = &Sender;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            message = e.what();
        }
    });
    EXPECT_EQ(SendWindowMessage(p.WindowHandle(), HandlingPlayer::kAnswered), 7);
    // A message handled without an exception must not reach the application handler.
    EXPECT_EQ(sender, nullptr);

    EXPECT_EQ(SendWindowMessage(p.WindowHandle(), HandlingPlayer::kFailing), 0);
    EXPECT_EQ(sender, &p);
    EXPECT_EQ(message, "handler failed");
    // The window has to go on answering after a handler threw.
    EXPECT_EQ(SendWindowMessage(p.WindowHandle(), WM_QUERYENDSESSION), 1);
}

TEST_F(HiddenWindowTest, AThrowingApplicationHandlerIsContained) {
    HandlingPlayer p;
    Application().SetExceptionHandler([](TObject&, std::exception_ptr) { throw std::logic_error("handler broke"); });
    // Nothing catches here, so an exception leaving SendWindowMessage would fail the test.
    EXPECT_EQ(SendWindowMessage(p.WindowHandle(), HandlingPlayer::kFailing), 0);
}

TEST(CollectionTest, ItemsJoinLeaveAndMove) {
    TCollection first, second;
    auto* a = new TVxPlayer(&first);
    auto* b = new TVxPlayer(&first);
    EXPECT_EQ(first.Count(), 2u);
    EXPECT_EQ(b->Index(), 1);

    delete a;
    EXPECT_EQ(first.Count(), 1u);
    // Indexes count from 0 and close up: with a gone, b moves from 1 to 0.
    EXPECT_EQ(b->Index(), 0);

    // Moving also hands over ownership, so b is destroyed by second and must not be deleted here.
    b->SetCollection(&second);
    EXPECT_EQ(first.Count(), 0u);
    EXPECT_EQ(second.Items(0), b);

    TVxPlayer unowned;
    EXPECT_EQ(unowned.Collection(), nullptr);
    EXPECT_EQ(unowned.Index(), -1);
}  // second destroys b

}  // namespace
