// Plug-in code on the stack: an export, a request to the host, a modal window.
//
// The host gets control back inside the plug-in only through a request or a modal window's
// loop, and while it has it, it may call the exports again. The depth tells an outermost export
// from a nested one: only an outermost export may drop the wrappers of calls and connections
// (code further down may hold raw pointers to them), and start-up and shut-down are refused
// while any plug-in code is running.
#pragma once

namespace transit {

class ActivityScope {
 public:
  ActivityScope();
  ~ActivityScope();
  ActivityScope(const ActivityScope&) = delete;
  ActivityScope& operator=(const ActivityScope&) = delete;

  // Scopes open now; 0 when no plug-in code is running.
  static int Depth();
};

}  // namespace transit
