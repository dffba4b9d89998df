#pragma once
// The receive path: everything that runs on the main thread while received bytes are handled,
// from a transport's receive handler through the frame reader and the reply dispatcher to the
// handlers its events reach. A modal loop opened in there (a message box) would let the next
// bytes in before the current ones are done, so what the receive path has to show the user is
// held here and run once the outermost receive handler has returned.
//
// Main thread only.

#include <functional>

namespace ReceivePath {

// True while a receive handler runs.
bool fIsActive();
// Runs AWork at once outside the receive path; inside it, from the event loop once no receive
// handler runs any more. Held work runs in the order given, one piece at a time.
void pRunOutside(std::function<void()> AWork);
// Pieces of work held so far.
int fHeldCount();

}  // namespace ReceivePath

// Marks the receive path for its lifetime; scopes nest.
class TReceivePathScope {
public:
    TReceivePathScope();
    ~TReceivePathScope();
    TReceivePathScope(const TReceivePathScope&) = delete;
    TReceivePathScope& operator=(const TReceivePathScope&) = delete;
};
