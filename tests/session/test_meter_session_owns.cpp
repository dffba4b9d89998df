// A meter's session owns its recordings and its two exchanges: one of each, its own, living as
// long as the session, whatever pages show them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <memory>

#include "uMeterFirstCheck.h"
#include "uMeterRecordings.h"
#include "uMeterSession.h"
#include "uRecordingAppendChain.h"

namespace {

struct TOwned {
    QPointer<TMeterRecordings> Recordings;
    QPointer<TRecordingAppendChain> AppendChain;
    QPointer<TMeterFirstCheck> FirstCheck;

    explicit TOwned(const TMeterSession* ASession)
        : Recordings(ASession->Recordings()),
          AppendChain(ASession->AppendChain()),
          FirstCheck(ASession->FirstCheck()) {}
    bool AllAlive() const { return Recordings && AppendChain && FirstCheck; }
    bool NoneAlive() const { return !Recordings && !AppendChain && !FirstCheck; }
};

}  // namespace

TEST(MeterSessionOwns, OneOfEachPerMeterLivingExactlyAsLongAsTheSession) {
    TMeterSessions sessions(nullptr);
    TMeterSession* a = sessions.fOpen(QStringLiteral("/dev/hidraw0"));
    TMeterSession* b = sessions.fOpen(QStringLiteral("COM3"));
    ASSERT_TRUE(a && b);
    const TOwned ownA(a), ownB(b);
    ASSERT_TRUE(ownA.AllAlive());
    ASSERT_TRUE(ownB.AllAlive());
    EXPECT_NE(ownA.Recordings, ownB.Recordings);
    EXPECT_NE(ownA.AppendChain, ownB.AppendChain);
    EXPECT_NE(ownA.FirstCheck, ownB.FirstCheck);
    EXPECT_EQ(ownA.Recordings->parent(), a);
    EXPECT_EQ(ownA.AppendChain->parent(), a);
    EXPECT_EQ(ownA.FirstCheck->parent(), a);

    // Opening the meter again gives the same session with the same objects; nothing deferred
    // takes them away while the session lives.
    EXPECT_EQ(sessions.fOpen(QStringLiteral("/dev/hidraw0")), a);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(a->Recordings(), ownA.Recordings.data());
    EXPECT_EQ(a->AppendChain(), ownA.AppendChain.data());
    EXPECT_EQ(a->FirstCheck(), ownA.FirstCheck.data());
    ASSERT_TRUE(ownA.AllAlive());

    sessions.pClose(QStringLiteral("/dev/hidraw0"));
    EXPECT_TRUE(ownA.NoneAlive());
    EXPECT_TRUE(ownB.AllAlive());
    sessions.pClose(QStringLiteral("COM3"));
    EXPECT_TRUE(ownB.NoneAlive());
}

TEST(MeterSessionOwns, ClosingIsSaidWhileTheOwnedObjectsStillLive) {
    TMeterSessions sessions(nullptr);
    TMeterSession* s = sessions.fOpen(QStringLiteral("COM3"));
    ASSERT_TRUE(s);
    const TOwned owned(s);
    QObject holder;
    int closings = 0;
    bool aliveAtClosing = false;
    QObject::connect(s, &TMeterSession::closing, &holder, [&] {
        ++closings;
        // Touched, so that the sanitizer sees a use of anything already destroyed.
        aliveAtClosing = owned.AllAlive() && !owned.Recordings->HasUnsaved() &&
                         !owned.AppendChain->IsRunning() && !owned.FirstCheck->IsRunning();
    });
    sessions.pClose(QStringLiteral("COM3"));
    EXPECT_EQ(closings, 1);
    EXPECT_TRUE(aliveAtClosing);
    EXPECT_TRUE(owned.NoneAlive());
}
