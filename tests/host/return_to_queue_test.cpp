// The form's "back to the open queue" (request 0x1000b, sent on the blank's session after the form
// has let its blank go): only a blank still in service goes back; a status the operator confirmed
// keeps its queue. Each case leaves the form the way Esc does and asks as the plug-in asks.
#include <functional>
#include <ostream>

#include "desk_fixture.h"

namespace desk {
// Queues print by name in failures.
void PrintTo(Queue queue, std::ostream* out) {
  *out << QueueName(queue);
}
}  // namespace desk

namespace desk::testing {
namespace {

class ReturnToQueueTest : public ::testing::Test {
 protected:
  bool AskReturn() {
    Buffer none(PT_REC_HEADER_SIZE);
    return desk.Host().Request(desk.Session(), PT_REQ_RETURN_TO_QUEUE, none.View());
  }

  TempDir dir;
  Desk desk{TestConfig(dir, ":memory:")};
  Orders orders{desk, false};
};

TEST_F(ReturnToQueueTest, OnlyABlankInServiceGoesBack) {
  // Nothing shown or hidden yet: there is no blank to return.
  EXPECT_FALSE(AskReturn());

  struct Row {
    const char* name;
    std::function<void(Handle, const std::string& caller)> make;
    Queue before;  // where the operator's steps put it
    Queue after;   // where it stays
    const char* journal;
  };
  const auto flag = [this](std::int32_t code) {
    return [this, code](Handle blank, const std::string&) { desk.Flag(blank, code); };
  };
  const auto dial = [this](Handle blank, const std::string& caller) {
    orders.AttachCaller(blank, caller);
    EXPECT_TRUE(orders.Dial(blank, 0));
  };
  const char* const kReturned = "returned to the open queue";
  const Row rows[] = {
      {"open", [](Handle, const std::string&) {}, Queue::kOpen, Queue::kOpen, kReturned},
      {"executing", dial, Queue::kExecuting, Queue::kOpen, kReturned},
      {"postponed", flag(PT_MSG_POSTPONE), Queue::kPostponed, Queue::kPostponed,
       "not returned to the open queue: postponed"},
      {"archive", flag(PT_MSG_ARCHIVE), Queue::kArchive, Queue::kArchive,
       "not returned to the open queue: archive"},
      {"annulled", flag(PT_MSG_ANNUL), Queue::kAnnulled, Queue::kAnnulled,
       "not returned to the open queue: annulled"},
      // Taken up from the postponed queue and executed: its status is still the postponement.
      {"postponed, then executing",
       [&](Handle blank, const std::string& caller) {
         desk.Flag(blank, PT_MSG_POSTPONE);
         dial(blank, caller);
       },
       Queue::kExecuting, Queue::kPostponed, "not returned to the open queue: postponed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // An annulment without a talk needs a service note: the busy plan's order carries one.
    Plan plan = MoscowPlan(row.after == Queue::kAnnulled ? Outcome::kBusyAnnul : Outcome::kTalk);
    std::string caller;
    const Handle blank = PlaceOrder(desk, plan, &caller);
    ASSERT_NE(blank, 0u);
    ASSERT_TRUE(desk.Show(blank));
    row.make(blank, caller);
    ASSERT_EQ(desk.Find(blank)->queue, row.before);
    desk.HideForm();

    EXPECT_TRUE(AskReturn());
    EXPECT_EQ(desk.Find(blank)->queue, row.after);
    const std::int64_t id = desk.Find(blank)->id;
    EXPECT_EQ(desk.Storage().Get(id)->queue, row.after);
    const std::vector<JournalLine> journal = desk.Storage().Journal(id);
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back().what, row.journal);
    EXPECT_EQ(journal.back().queue, row.after);
    // Stored again later (the desk quits), it stays where the request left it.
    desk.Save(blank, "later");
    EXPECT_EQ(desk.Storage().Get(id)->queue, row.after);
  }
}

}  // namespace
}  // namespace desk::testing
