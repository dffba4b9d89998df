// The "File Down" window offscreen, with a small card answering through a reply channel: the list,
// a download of the checked files into the page's map, a deletion, a meter that stays silent, and
// Cancel in the middle of a download; what the window says about a file cut short, in each
// language, and the message when its meter goes in the middle of a download.

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "../app/shell_testutil.h"
#include "sdcard_testutil.h"
#include "uAppDataDef.h"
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
    shelltest::TFakePrompter Prompter;
    shelltest::TPrompterScope PrompterScope{&Prompter};
    TReplyChannel Channel;
    TFakeCard Card;
    TPageMap Page;
    std::unique_ptr<TFormZOR8DownLoad> Form;

    void SetUp() override {
        FOldLanguage = gSystemRunData.LanguageID;
        gSystemRunData.LanguageID = 2;
        Card.Files[QStringLiteral("F1")] = {1, 40, 55};
        Card.Files[QStringLiteral("F2")] = {2, 12, 50};
        Card.Files[QStringLiteral("F3")] = {3, 3, 55};
        Form = std::make_unique<TFormZOR8DownLoad>(nullptr, Meter(), Page.Target(), &Channel);
        Form->pSetSendFunc(Card.ChannelSender(Channel, kMeter, Form.get()));
        Form->pInit();
        WaitIdle(Form->ListChain());
    }
    static void WaitIdle(TRequestChain* AChain) {
        QSignalSpy done(AChain, &TRequestChain::Finished);
        if (AChain->IsRunning()) ASSERT_TRUE(done.wait(5000));
    }
    void TearDown() override { gSystemRunData.LanguageID = FOldLanguage; }
    void Check(int ARow) { Form->FileList()->item(ARow)->setCheckState(Qt::Checked); }
    // Answers the request in flight now (the card holds its answers).
    void Answer() { Channel.Offer(kMeter, *Card.Reply(Card.Sent.back())); }
    int FOldLanguage = 0;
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

TEST_F(FormDownloadTest, TheFileBarShowsTheLastCountWhileTheMeterWaits) {
    Card.Hold = true;
    Check(0);
    Form->BtnOK()->click();
    Answer();  // the head
    Answer();  // groups 1-9, straight after: the bar may still show 0 of them
    // No end comes to show it: the count shows once the bar's pace is over.
    QTRY_COMPARE_WITH_TIMEOUT(Form->ProgressBar()->text(), QStringLiteral("9/40"), 5000);
    EXPECT_TRUE(Form->DownloadChain()->IsRunning());
    EXPECT_EQ(Form->LabelBarPrompt()->text(), QStringLiteral("F1: 9/40    (1/1)"));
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

// The meter deletes F1 and its acknowledgement is lost; the repeat is refused (no file F1). The
// card's list tells that F1 went: the window shows the card's list, and the page is told.
TEST_F(FormDownloadTest, ADeletionWhoseAcknowledgementWasLostIsSettledByTheCardsList) {
    Card.Hold = true;
    Check(0);
    Form->BtnDelete()->click();
    Card.Reply(Card.Sent.back());  // carried out, the answer lost
    Card.Hold = false;
    QSignalSpy ended(Form->CardChange(), &TSDCardChange::Finished);
    ASSERT_TRUE(Form->DeleteChain()->ElapseTimer());  // the repeat
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_EQ(Form->CardChange()->End(), TSDCardEnd::Done);
    EXPECT_EQ(Card.Sent.back().CmdChar, SD_GET_FILE_LIST);
    EXPECT_EQ(Page.Copies[QStringLiteral("F1")], TSDCardCopy::Gone);
    EXPECT_TRUE(Form->StatusText().isEmpty()) << Form->StatusText().toStdString();
    QTRY_COMPARE_WITH_TIMEOUT(Form->FileList()->count(), 2, 5000);
    EXPECT_EQ(Form->FileList()->item(0)->text(), QStringLiteral("F2(12)"));
    EXPECT_TRUE(Form->BtnDelete()->isEnabled());
}

// Nothing answers after the deletion went: whether F1 is gone is not known, and the window says
// so; the page keeps what it holds of F1.
TEST_F(FormDownloadTest, ADeletionNeitherAcknowledgedNorSettledIsSaidNotKnown) {
    Card.Hold = true;
    Check(0);
    Form->BtnDelete()->click();
    Card.Reply(Card.Sent.back());
    for (int turn = 0; turn < 20 && Form->CardChange()->IsRunning(); ++turn)
        for (TRequestChain* c : Form->CardChange()->Chains())
            if (c->IsRunning()) c->ElapseTimer();
    ASSERT_FALSE(Form->CardChange()->IsRunning());
    EXPECT_EQ(Form->CardChange()->End(), TSDCardEnd::NotKnown);
    EXPECT_EQ(Page.Copies[QStringLiteral("F1")], TSDCardCopy::NotKnown);
    const QString status = Form->StatusText();
    EXPECT_TRUE(status.contains(QStringLiteral("The meter did not answer the deletion of F1")))
        << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("Whether the meter deleted F1 is not known")))
        << status.toStdString();
    QTRY_VERIFY_WITH_TIMEOUT(Form->BtnDelete()->isEnabled(), 5000);
    EXPECT_EQ(Form->FileList()->count(), 3);
}

TEST_F(FormDownloadTest, AListWithAPieceLostSaysItIsIncomplete) {
    Form->pSetTimeouts(3000, 0);
    Card.Hold = true;
    Form->pInit();
    Channel.Offer(kMeter, *BlockFrame(PACKET_REPLY, SD_GET_FILE_LIST,
                                      ListPart({Entry("F3", 520 + 3 * 55, 55)}, 1, 2, 3)));
    ASSERT_EQ(Form->ListChain()->State(), TChainState::Failed);
    ASSERT_EQ(Form->FileList()->count(), 1);
    EXPECT_EQ(Form->StatusText(),
              QStringLiteral("The file list is incomplete: 1 of its 3 entries arrived, so files "
                             "may be missing from it. Close this window and open it again to "
                             "read the list again."));
    EXPECT_TRUE(Form->BtnOK()->isEnabled());
    // A deletion from the list shown does not make it whole: the line stays.
    Card.Hold = false;
    Check(0);
    Form->BtnDelete()->click();
    QTRY_COMPARE_WITH_TIMEOUT(Form->FileList()->count(), 0, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(Form->BtnDelete()->isEnabled(), 5000);
    EXPECT_TRUE(Form->StatusText().startsWith(QStringLiteral("The file list is incomplete")))
        << Form->StatusText().toStdString();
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

TEST_F(FormDownloadTest, AFileCutShortIsShownRedAndTheWindowSaysWhatIsMissing) {
    Form->pSetTimeouts(5, 0);
    Card.Hold = true;
    Check(0);
    QSignalSpy closed(Form.get(), &QDialog::finished);
    Form->BtnOK()->click();
    Answer();  // the head
    Answer();  // groups 1-9; then the meter is silent
    WaitIdle(Form->DownloadChain());
    EXPECT_EQ(closed.count(), 0);  // the window stays to say it
    const QString status = Form->StatusText();
    EXPECT_TRUE(status.contains(QStringLiteral(
        "File [F1] is incomplete: only 9 of 40 groups arrived. It was not saved; it can be "
        "downloaded again.")))
        << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("did not answer"))) << status.toStdString();
    // The groups came straight after the head, within the bar's pace: the end shows them.
    EXPECT_EQ(Form->ProgressBar()->text(), QStringLiteral("9/40"));
    QListWidgetItem* item = Form->FileList()->item(0);
    EXPECT_EQ(item->foreground().color(), QColor(0xB0, 0, 0));
    EXPECT_TRUE(item->toolTip().contains(QStringLiteral("9 of 40")));
    ASSERT_EQ(Form->CutShort().size(), 1u);

    // Fetched again, whole: the mark goes.
    Card.Hold = false;
    Form->pSetTimeouts(3000, 3);
    QSignalSpy finished(Form.get(), &QDialog::finished);
    Form->BtnOK()->click();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(Page.Ended[QStringLiteral("F1")], std::make_tuple(true, 40, 40));
    EXPECT_TRUE(Form->CutShort().empty());
    EXPECT_TRUE(item->toolTip().isEmpty());
}

TEST_F(FormDownloadTest, TheTextOfAFileCutShortComesInEachLanguage) {
    const TFormZOR8DownLoad::TCutShort cut{QStringLiteral("F1"), 9, 40};
    const std::pair<int, QString> cases[] = {
        {1, QStringLiteral("文件[F1]没有读完整:只有9/40组数据,没有保存;可以再次下载.")},
        {2, QStringLiteral("File [F1] is incomplete: only 9 of 40 groups arrived. It was not "
                           "saved; it can be downloaded again.")},
        {3, QStringLiteral("Le fichier [F1] est incomplet : seulement 9 groupes sur 40 sont "
                           "arrivés. Il n'a pas été enregistré ; il peut être téléchargé à "
                           "nouveau.")}};
    for (const auto& [language, text] : cases) {
        gSystemRunData.LanguageID = language;
        EXPECT_EQ(TFormZOR8DownLoad::fCutShortText(cut), text) << language;
    }
    gSystemRunData.LanguageID = 3;
    EXPECT_TRUE(TFormZOR8DownLoad::fCutShortText({QStringLiteral("L7"), 0, 0})
                    .startsWith(QStringLiteral("Le fichier [L7] ne peut pas être lu")));
}

TEST_F(FormDownloadTest, AMeterGoneMidDownloadIsToldInAMessageWithWhatWasCutShort) {
    Card.Hold = true;
    Check(0);
    Form->BtnOK()->click();
    Answer();
    Answer();
    QSignalSpy finished(Form.get(), &QDialog::finished);
    Form->pMeterGone(QStringLiteral("The meter was disconnected."));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(Page.Ended[QStringLiteral("F1")], std::make_tuple(false, 9, 40));
    ASSERT_EQ(Prompter.Asked.size(), 1);
    EXPECT_EQ(
        Prompter.Asked[0],
        Form->windowTitle() +
            QStringLiteral("|The meter was disconnected.\nThe File Down window was "
                           "closed.\nFile [F1] is incomplete: only 9 of 40 groups arrived. It "
                           "was not saved; it can be downloaded again."));
}

}  // namespace
