#pragma once

namespace zarnak::test
{

// Sends `window` (an X window id) an event that means nothing to it, from the test host's own X connection, and
// returns once the server has queued it. The framework reads its connection only when data arrives there, so events
// that came in with a reply wait, unhandled, for the next arrival: this is that arrival, as a host's next input event
// would be. False when there is no display.
bool sendWakeEvent (unsigned long window);

}  // namespace zarnak::test
