/*
 * No suspend is ever reported here: next() blocks until end() sets the event, then returns false.
 */
#include <windows.h>

#include "platform/suspend_request.h"

namespace {

HANDLE ended = nullptr;

}  // namespace

SuspendRequests::SuspendRequests() { ended = CreateEventW(nullptr, TRUE, FALSE, nullptr); }

SuspendRequests::~SuspendRequests() {
    if (ended != nullptr) CloseHandle(ended);
    ended = nullptr;
}

bool SuspendRequests::next() {
    if (ended != nullptr) WaitForSingleObject(ended, INFINITE);
    return false;
}

// A zero timeout only looks, and the manual-reset event stays set for next().
bool SuspendRequests::forgetPending() { return ended == nullptr || WaitForSingleObject(ended, 0) != WAIT_OBJECT_0; }

void SuspendRequests::end() {
    if (ended != nullptr) SetEvent(ended);
}

void suspendProcess() {}
