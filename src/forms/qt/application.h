// The plug-in's Qt application. The host's QApplication is used when there is one; otherwise
// the plug-in creates its own on the calling thread, on the offscreen platform when no display
// is available, so that a host without a display never aborts.
#pragma once

namespace transit {

// Called before any form is created; installs the Qt toolkit the forms are drawn with. Answers
// false only when no QApplication can be had (the host runs a Qt application without widgets).
// Calling it again while started answers true.
bool StartFormsApplication();
// Called after every form is destroyed; deletes the application only when Start created it.
void StopFormsApplication();
// Whether the running application was created by StartFormsApplication.
bool FormsApplicationOwned();

}  // namespace transit
