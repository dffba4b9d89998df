// The ground of every meter dialog: it hears only its own meter, nested dialogs do not deafen each
// other, Cancel and the close box stop a running chain, and a dialog closes when its meter goes,
// also from inside its modal loop.

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QTimer>

#include "../protocol/dispatch_testutil.h"
#include "uMeterDialog.h"
#include "uRequestChain.h"

using namespace dtest;

namespace {

// Builds a default meter control bound to the given id; these tests tell dialogs apart only by
// this id.
TMeterControl Meter(const QString& AID) {
    TMeterControl mc;
    InitMeterControl(mc);
    mc.CommID = AID;
    return mc;
}

// Records the command byte of each frame it is handed and counts closings, so tests can check what
// reached the dialog and that closing ran exactly once.
class TProbeDialog : public TMeterDialog {
public:
    using TMeterDialog::TMeterDialog;
    QList<uint8_t> Heard;
    int Closings = 0;

protected:
    void OnMeterFrame(const TCmdHandleData& AData) override { Heard << AData.CmdChar; }
    void OnClosing() override { ++Closings; }
};

// Waits for one answer to 0x65 and then for nothing more.
class TOneShotChain : public TRequestChain {
public:
    void Start() {
        TChainRequest r;
        r.CmdChar = 0x65;
        pStart(r);
    }

protected:
    // The first answer handed to the chain finishes it, so a chain that is still running proves no
    // matching frame reached it.
    void OnAnswer(const TCmdHandleData&) override { pFinish(QStringLiteral("got it")); }
};

// The chain is parented to the dialog and registered with it before it starts. The send function
// always reports success, so starting needs no real link.
TOneShotChain* AddChain(TMeterDialog& ADialog) {
    auto* chain = new TOneShotChain;
    chain->setParent(&ADialog);
    ADialog.pAddChain(chain);
    chain->SetSendFunc([](const QString&, const TChainRequest&) { return true; });
    chain->Start();
    return chain;
}

TEST(MeterDialog, HearsOnlyItsOwnMeterAndFeedsItsChains) {
    TReplyChannel channel;
    TProbeDialog dlg(nullptr, Meter(QStringLiteral("A")), &channel);
    TOneShotChain* chain = AddChain(dlg);
    // A frame from meter B must not reach a dialog bound to A, so the chain stays running until
    // A's frame arrives.
    channel.Offer(QStringLiteral("B"), *NewFrame(PACKET_REPLY, 0x65));
    EXPECT_TRUE(chain->IsRunning());
    channel.Offer(QStringLiteral("A"), *NewFrame(PACKET_REPLY, 0x65));
    EXPECT_EQ(chain->State(), TChainState::Done);
    EXPECT_EQ(dlg.Heard, QList<uint8_t>{0x65});
}

TEST(MeterDialog, ANestedDialogDoesNotDeafenItsParent) {
    TReplyChannel channel;
    TProbeDialog parent(nullptr, Meter(QStringLiteral("A")), &channel);
    {
        // The child listens on the same meter and channel and is destroyed at the end of this
        // scope. The parent must keep hearing after that.
        TProbeDialog child(&parent, Meter(QStringLiteral("A")), &channel);
        channel.Offer(QStringLiteral("A"), *NewFrame(PACKET_REPLY, 0x2B));
        EXPECT_EQ(child.Heard, QList<uint8_t>{0x2B});
    }
    channel.Offer(QStringLiteral("A"), *NewFrame(PACKET_REPLY, 0x65));
    // The parent also heard 0x2B while the child was open, so both dialogs on a meter receive its
    // frames.
    EXPECT_EQ(parent.Heard, (QList<uint8_t>{0x2B, 0x65}));
}

TEST(MeterDialog, CancelAndTheCloseBoxStopARunningChain) {
    // The first pass closes with reject, as Cancel does; the second uses the close box.
    for (const bool closeBox : {false, true}) {
        TReplyChannel channel;
        TProbeDialog dlg(nullptr, Meter(QStringLiteral("A")), &channel);
        TOneShotChain* chain = AddChain(dlg);
        dlg.show();
        if (closeBox)
            dlg.close();
        else
            dlg.reject();
        EXPECT_EQ(chain->State(), TChainState::Cancelled) << closeBox;
        EXPECT_EQ(dlg.Closings, 1);
        // Nothing is heard after the close.
        channel.Offer(QStringLiteral("A"), *NewFrame(PACKET_REPLY, 0x65));
        EXPECT_TRUE(dlg.Heard.isEmpty());
        // Closing also removes the dialog's listener from the channel.
        EXPECT_EQ(channel.ListenerCount(), 0);
    }
}

TEST(MeterDialog, AMeterThatGoesClosesItsDialogsFromInsideTheirModalLoops) {
    TReplyChannel channel;
    TProbeDialog outer(nullptr, Meter(QStringLiteral("A")), &channel);
    TProbeDialog other(nullptr, Meter(QStringLiteral("B")), &channel);
    TOneShotChain* chain = AddChain(outer);
    int told = -1;
    int innerResult = -1;
    // Zero-delay timers fire only once a modal loop runs. The inner dialog is therefore built and
    // run inside the outer's loop, and the closing call is made from inside the inner's loop.
    QTimer::singleShot(0, &outer, [&] {
        TProbeDialog inner(&outer, Meter(QStringLiteral("A")), &channel);
        QTimer::singleShot(0, &inner, [&] {
            told = TMeterDialog::pCloseDialogsOf(QStringLiteral("A"), QStringLiteral("unplugged"));
        });
        innerResult = inner.exec();
        EXPECT_TRUE(inner.IsMeterGone());
    });
    const int result = outer.exec();
    // Two dialogs are bound to A, inner and outer, so both are told. Dialog B is left alone.
    EXPECT_EQ(told, 2);
    EXPECT_EQ(innerResult, QDialog::Rejected);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(outer.GoneReason(), QStringLiteral("unplugged"));
    EXPECT_EQ(chain->State(), TChainState::Cancelled);
    // The reason given for the meter going becomes the cancelled chain's result text.
    EXPECT_EQ(chain->ResultText(), QStringLiteral("unplugged"));
    EXPECT_FALSE(other.IsMeterGone());
    EXPECT_TRUE(TMeterDialog::fDialogsOf(QStringLiteral("A")).empty());
    EXPECT_EQ(TMeterDialog::fDialogsOf(QStringLiteral("B")).size(), 1u);
}

}  // namespace
