// Plug-in code on the stack: an export, a request to the host, a modal window.
//
// The host gets control back inside the plug-in only through a request or a modal window's
// loop, and while it has it, it may call the exports again. The depth tells an outermost export
// from a nested one: only an outermost export may drop the wrappers of calls and connections
// (code further down may hold raw pointers to them), and start-up and shut-down are refused
// while any plug-in code is running.
//
// The epoch tells what the host answered before from what it may answer differently now: it
// changes whenever an export or a modal window's loop begins or ends (the host ran code of its
// own meanwhile), and whenever the plug-in sends a request that may change the host's state.
#pragma once

#include <cstdint>

namespace transit {

class ActivityScope {
 public:
  enum class Kind {
    kCode,     // start-up, shut-down, a modal window's loop: begins and ends an epoch
    kMessage,  // a message from the host: the same
    kRequest,  // a request to the host: the host re-entering begins one
  };
  explicit ActivityScope(Kind kind = Kind::kCode);
  ~ActivityScope();
  ActivityScope(const ActivityScope&) = delete;
  ActivityScope& operator=(const ActivityScope&) = delete;

  // Scopes open now; 0 when no plug-in code is running.
  static int Depth();
  static std::uint64_t Epoch();
  // Whether the code running now is a message's own, not a modal window's loop inside it (where
  // the host's events run between any two requests).
  static bool InMessage();
  // Ends the epoch: what the host answered so far may have changed.
  static void NewEpoch();

 private:
  Kind kind_;
  Kind outer_;  // the innermost scope other than a request before this one
};

}  // namespace transit
