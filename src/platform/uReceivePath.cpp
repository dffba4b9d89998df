#include "uReceivePath.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <deque>
#include <utility>

namespace {

int gDepth = 0;
std::deque<std::function<void()>> gHeld;
bool gFlushPosted = false;
bool gFlushing = false;

void pFlush() {
    gFlushPosted = false;
    // A piece that opens a box runs a loop in which receive handlers come and go and post new
    // flushes; those leave the rest to this one, so that boxes come one after the other.
    if (gFlushing) return;
    gFlushing = true;
    while (gDepth == 0 && !gHeld.empty()) {
        std::function<void()> work = std::move(gHeld.front());
        gHeld.pop_front();
        if (work) work();
    }
    gFlushing = false;
}

void pPostFlush() {
    if (gFlushPosted || gHeld.empty()) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        pFlush();
        return;
    }
    gFlushPosted = true;
    QMetaObject::invokeMethod(
        app, [] { pFlush(); }, Qt::QueuedConnection);
}

}  // namespace

namespace ReceivePath {

bool fIsActive() {
    return gDepth > 0;
}

void pRunOutside(std::function<void()> AWork) {
    if (!AWork) return;
    // Outside the receive path, but behind work already held: the order stays.
    if (gDepth == 0 && gHeld.empty()) {
        AWork();
        return;
    }
    gHeld.push_back(std::move(AWork));
    if (gDepth == 0) pPostFlush();
}

int fHeldCount() {
    return static_cast<int>(gHeld.size());
}

}  // namespace ReceivePath

TReceivePathScope::TReceivePathScope() {
    ++gDepth;
}

TReceivePathScope::~TReceivePathScope() {
    if (--gDepth == 0) pPostFlush();
}
