// For the Windows files of this folder only: the stop request as an event
// that WaitForMultipleObjects can watch beside its own handles.
#pragma once

namespace stop_signal {

// A manual-reset event (a HANDLE) that is set once stop is requested.
void *event();

}  // namespace stop_signal
