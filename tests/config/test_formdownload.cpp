// The "File Down" window offscreen, with a small card answering through a reply channel: the list,
// a download of the checked files into the page's map, a deletion, a meter that stays silent, and
// Cancel in the middle of a download.

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "sdcard_testutil.h"
#include "uFormZOR8DownLoad.h"

using namespace sdtest;

namespace {

const QString kMeter = QStringLiteral("/dev/ttyS3");

TMeterControl Meter() {
    TMeterControl mc;
    InitMeterControl(mc);
    mc.CommID = kMeter;
    return mc;
}

class FormDownloadTest : public ::testing::Test {
protected:
    TReplyChannel Channel;
    TFakeCard Card;
    TPageMap Page;
    std::unique_ptr<TFormZOR8DownLoad> Form;

    void SetUp() override {
        Card.Files[QStringLiteral("F1")] = {1, 40, 55};
        Card.Files[QStringLiteral("F2")] = {2, 12, 50};
        Card.Files[QStringLiteral("F3")] = {3, 3, 55};
        Form = std::make_unique<TFormZOR8DownLoad>(nullptr, Meter(), Page.Target(), &Channel);
        for (TRequestChain* c : std::initializer_list<TRequestChain*>{
                 Form->ListChain(), Form->DownloadChain(), Form->DeleteChain()})
            c->SetSendFunc(Card.ChannelSender(Channel, kMeter, Form.get()));
        Form->pInit();
        WaitIdle(Form->ListChain());
    }
    static void WaitIdle(TRequestChain* AChain) {
        QSignalSpy done(AChain, &TRequestChain::Finished);
        if (AChain->IsRunning()) ASSERT_TRUE(done.wait(5000));
    }
    void Check(int ARow) { Form->FileList()->item(ARow)->setCheckState(Qt::Checked); }
};

TEST_F(FormDownloadTest, TheListShowsEveryFileWithItsGroups) {
    ASSERT_EQ(Form->FileList()->count(), 3);
    EXPECT_EQ(Form->FileList()->item(0)->text(), QStringLiteral("F1(40)"));
    EXPECT_EQ(Form->FileList()->item(1)->text(), QStringLiteral("F2(12)"));
    EXPECT_TRUE(Form->BtnOK()->isEnabled());
}

TEST_F(FormDownloadTest, CheckedFilesArriveWholeAndTheWindowCloses) {
    Check(0);
    Check(2);
    QSignalSpy finished(Form.get(), &QDialog::finished);
    Form->BtnOK()->click();
    EXPECT_FALSE(Form->BtnOK()->isEnabled());
    EXPECT_TRUE(Form->BtnCancel()->isEnabled());
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(finished[0][0].toInt(), QDialog::Accepted);
    EXPECT_EQ(Page.Ended[QStringLiteral("F1")], std::make_tuple(true, 40, 40));
    EXPECT_EQ(Page.Ended[QStringLiteral("F3")], std::make_tuple(true, 3, 3));
    EXPECT_EQ(Page.Heads.count(QStringLiteral("F2")), 0u);
    EXPECT_EQ(Page.Heads[QStringLiteral("F1")].csvData->Count(), 40);
}

TEST_F(FormDownloadTest, DeletedFilesLeaveTheListAfterTheLastAcknowledgement) {
    Check(0);
    Check(1);
    Form->BtnDelete()->click();
    WaitIdle(Form->DeleteChain());
    // Deleted from the bottom up.
    std::vector<QString> order;
    for (const TChainRequest& r : Card.Sent)
        if (r.CmdChar == SD_BASE_DATA) order.push_back(QString::fromLatin1(r.Payload.mid(2, 2)));
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("F2"), QStringLiteral("F1")}));
    EXPECT_EQ(Form->FileList()->count(), 3);  // removed only after a moment
    QTRY_COMPARE_WITH_TIMEOUT(Form->FileList()->count(), 1, 5000);
    EXPECT_EQ(Form->FileList()->item(0)->text(), QStringLiteral("F3(3)"));
    EXPECT_TRUE(Form->BtnDelete()->isEnabled());
}

TEST_F(FormDownloadTest, AMeterThatStaysSilentLeavesALineAndAUsableWindow) {
    Form->pSetTimeouts(5, 1);
    Card.Hold = true;
    Check(0);
    QSignalSpy finished(Form.get(), &QDialog::finished);
    Form->BtnOK()->click();
    WaitIdle(Form->DownloadChain());
    EXPECT_EQ(finished.count(), 0);  // still open
    EXPECT_TRUE(Form->BtnOK()->isEnabled());
    EXPECT_TRUE(Form->StatusText().contains(QStringLiteral("did not answer")));
}

TEST_F(FormDownloadTest, CancelDuringADownloadStopsItAndClosesTheWindow) {
    Card.Hold = true;
    Check(0);
    Form->BtnOK()->click();
    // The head arrives, then the user cancels while the first data request waits.
    Channel.Offer(kMeter, *Card.Reply(Card.Sent.back()));
    Form->BtnCancel()->click();
    EXPECT_EQ(Form->DownloadChain()->State(), TChainState::Cancelled);
    EXPECT_EQ(Form->result(), QDialog::Rejected);
    EXPECT_EQ(Page.Ended[QStringLiteral("F1")], std::make_tuple(false, 0, 40));
    const size_t sent = Card.Sent.size();
    Channel.Offer(kMeter, *Card.Reply(Card.Sent.back()));  // too late: nothing more is asked
    EXPECT_EQ(Card.Sent.size(), sent);
}

}  // namespace
