// The firmware update window offscreen against a meter on a reply channel: update mode, the
// questions at Exit, the texts in three languages.

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <utility>

#include "../app/shell_testutil.h"
#include "fakemeter_testutil.h"
#include "firmware_testutil.h"
#include "uFormZOR8OnlineUpdate.h"
#include "uZOR8UpdateChain.h"

using namespace fmtest;
using namespace fwtest;
using namespace shelltest;

namespace {

class UpdateFormTest : public ::testing::Test {
protected:
    TWorkDirScope Dir;
    TFakePrompter Prompter;
    TPrompterScope PrompterScope{&Prompter};
    TLanguageScope English{2};
    TReplyChannel Channel;
    TFakeMeter Fake{Channel, kMeter};
    std::unique_ptr<TFormZOR8OnlineUpdate> Form;
    QStringList Prompts;

    // Builds a meter control with the given file format and a flash of AFlashPages pages of 512
    // bytes, opens the window on it and routes its requests to Fake. For example, Open(2, 256)
    // gives a flash of 256 × 512 = 131072 bytes, the figure the oversize test expects. The ASSERT
    // at the end returns from Open only, so the calling test goes on even if the chain never went
    // idle.
    void Open(int AAppFileFormat, int AFlashPages = 0) {
        TMeterControl mc = DefaultMeterControl();
        mc.CommID = kMeter;
        mc.MeterOriginalInfo.AppFileFormat = uint8_t(AAppFileFormat);
        mc.MeterOriginalInfo.BytesPerFlashPage = 512;
        mc.MeterOriginalInfo.FlashPageNumber = AFlashPages;
        // Form is rebuilt on every call. Tests that open the window more than once (the loops
        // below) replace the previous window here.
        Form = std::make_unique<TFormZOR8OnlineUpdate>(nullptr, mc, &Channel);
        Form->pSetSendFunc(Fake.Sender(Form.get()));
        Form->pSetTimeouts(50, 1, 50);
        // Every prompt the window shows is collected in Prompts. The first test expects exactly
        // one after opening: "Online update operation...".
        Form->FOnShowPrompt = [this](const QString& AText) { Prompts << AText; };
        // This call starts the entering of update mode. After Open, Fake.Sent holds that single
        // ENTER_ONLINE_MODE request, which the binary test and the no-update-mode cases count on.
        Form->pSetMeterControl();
        ASSERT_TRUE(Idle());
    }
    // Polls for up to 5000 ms until the chain stops running. It returns false on timeout, so
    // callers wrap it in ASSERT_TRUE to stop before checking a state that never settled.
    bool Idle() {
        return WaitFor([&] { return !Form->Chain()->IsRunning(); }, 5000);
    }
    // The window opened afresh in the language of the moment, the TI-TXT file chosen.
    void OpenAgainWithTiTxt() {
        // Clears what an earlier opening recorded. This keeps later counts of sent requests and
        // questions about this opening only, as the per-language loops need.
        Fake.Sent.clear();
        Prompter.Asked.clear();
        // Format 1 is the one the TI-TXT tests use. The file is loaded through the open-file
        // button, exactly as a user picks it.
        Open(1);
        Prompter.FileAnswer = Write("fw.txt", kTiTxt);
        Form->BtnOpenFile()->click();
    }
    // Writes the content into the scoped work directory and returns the full path. Tests put that
    // path in Prompter.FileAnswer, so the open-file click picks this file. EXPECT rather than
    // ASSERT lets the test continue and fail later on the load.
    QString Write(const QString& AName, const QByteArray& AContent) {
        QFile f(Dir.Path(AName));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AContent);
        return Dir.Path(AName);
    }
};

TEST_F(UpdateFormTest, ABinaryFileIsSentAsBinaryAndTheMeterLeavesUpdateModeAtClose) {
    Open(2);
    EXPECT_EQ(Prompts, QStringList{"Online update operation..."});
    ASSERT_EQ(Fake.Sent.size(), 1u);
    EXPECT_EQ(Fake.Sent[0].CmdChar, ENTER_ONLINE_MODE);
    EXPECT_FALSE(Form->BtnAuto()->isEnabled());
    const QByteArray image(600, 'Z');  // no zero byte anywhere
    Prompter.FileAnswer = Write("fw.bin", image);
    Form->BtnOpenFile()->click();
    EXPECT_TRUE(Form->DetailText().contains("Loading bin file \"" + Prompter.FileAnswer + "\"..."));
    EXPECT_TRUE(Form->DetailText().contains("Load 600 bytes."));
    EXPECT_TRUE(Form->BtnAuto()->isEnabled());
    EXPECT_FALSE(Form->BtnProgR()->isEnabled());
    Form->BtnAuto()->click();
    EXPECT_FALSE(Form->BtnOpenFile()->isEnabled());
    EXPECT_TRUE(Form->BtnExit()->isEnabled());
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Form->Chain()->State(), TChainState::Done);
    QByteArray joined;
    // Each binary write request carries its share of the image from payload byte 4 onward. Joined
    // in order, those shares must give back the 600 bytes exactly.
    for (const TChainRequest& r : Fake.Of(WRITE_BIN_FLASH_DATA)) joined += r.Payload.mid(4);
    EXPECT_EQ(joined, image);
    EXPECT_EQ(Fake.Of(WRITE_FLASH_DATA_END).size(), 1u);
    // The bar counts bytes, so a whole 600-byte image ends at 600.
    EXPECT_EQ(Form->ProgressBar()->value(), 600);
    EXPECT_TRUE(Form->DetailText().contains("Write bin flash data...OK"));
    EXPECT_FALSE(Form->BtnOpenFile()->isEnabled());  // the file stays for this dialog
    EXPECT_TRUE(Form->BtnErase()->isEnabled());
    Form->BtnExit()->click();
    EXPECT_EQ(Fake.Of(EXIT_ONLINE_MODE).size(), 1u);
    EXPECT_TRUE(Prompter.Asked.isEmpty());  // nothing to ask once done
}

// The TI-TXT file lacks its final "q" line and is refused at load time.
TEST_F(UpdateFormTest, AFileThatFailsItsCheckIsRefusedAndNothingIsErased) {
    Open(1);
    Prompter.FileAnswer = Write("fw.txt", "@8000\n31 40 00 04\n");  // cut short
    Form->BtnOpenFile()->click();
    EXPECT_FALSE(Form->BtnAuto()->isEnabled());
    EXPECT_FALSE(Form->BtnErase()->isEnabled());
    EXPECT_TRUE(Form->StatusText().contains("fw.txt is not sent"));
    EXPECT_TRUE(Form->DetailText().contains("without its final \"q\" line"));
    // The handlers are called directly, bypassing the disabled buttons. This shows the handlers
    // refuse on their own and send no erase.
    Form->OnBtnAutoClick();
    Form->OnBtnEraseClick();
    EXPECT_TRUE(Fake.Of(ERASE_FLASH_DATA).empty());
    // An empty file starts nothing either.
    Prompter.FileAnswer = Write("empty.txt", {});
    Form->BtnOpenFile()->click();
    EXPECT_FALSE(Form->BtnAuto()->isEnabled());
    EXPECT_TRUE(Form->StatusText().contains("the file is empty"))
        << Form->StatusText().toStdString();
}

TEST_F(UpdateFormTest, ARefusalInTheMiddleStopsCleanlyAndExitStillWorks) {
    Open(1);
    Prompter.FileAnswer = Write("fw.txt", kTiTxt);
    Form->BtnOpenFile()->click();
    EXPECT_TRUE(
        Form->DetailText().contains("Loading TI TXT file \"" + Prompter.FileAnswer + "\"..."));
    Fake.RefuseAt = 3;  // enter, erase, line 1, then line 2 is refused
    Form->BtnAuto()->click();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Form->Chain()->State(), TChainState::Failed);
    EXPECT_EQ(Form->StatusText(),
              "The programming stopped at 1 of 6: The meter refused line 2 of 6. The meter has no "
              "complete program: it must be erased and programmed again (AUTO does both).");
    EXPECT_TRUE(Form->DetailText().contains("The meter refused line 2 of 6."));
    EXPECT_TRUE(Form->BtnExit()->isEnabled());
    EXPECT_TRUE(Form->BtnAuto()->isEnabled());
    EXPECT_FALSE(Form->BtnProgR()->isEnabled());
    EXPECT_FALSE(Form->Chain()->IsAuto());
    // Leaving update mode now leaves the meter without a program: Exit asks.
    Form->BtnExit()->click();
    ASSERT_EQ(Prompter.Asked.size(), 1);
    EXPECT_TRUE(Prompter.Asked[0].contains("The meter has no complete program"));
    EXPECT_EQ(Fake.Of(EXIT_ONLINE_MODE).size(), 1u);
}

// Answering no at 429 keeps the meter in update mode. After the programming finishes, the same
// Exit leaves without a second question.
TEST_F(UpdateFormTest, ExitAsksWhileAnEraseIsNotFollowedByAFinishedProgramming) {
    Open(1);
    Prompter.FileAnswer = Write("fw.txt", kTiTxt);
    Form->BtnOpenFile()->click();
    Form->BtnErase()->click();
    ASSERT_TRUE(Idle());
    Prompter.Answer = false;
    Form->BtnExit()->click();
    ASSERT_EQ(Prompter.Asked.size(), 1);
    EXPECT_EQ(Prompter.Asked[0],
              "Online update|The meter has no complete program: it was erased and its programming "
              "did not finish. Leave update mode anyway?");
    EXPECT_TRUE(Form->isVisible() || Form->result() == 0);
    EXPECT_TRUE(Fake.Of(EXIT_ONLINE_MODE).empty());
    Form->BtnProgR()->click();
    ASSERT_TRUE(Idle());
    ASSERT_EQ(Form->Chain()->State(), TChainState::Done);
    Form->BtnExit()->click();
    EXPECT_EQ(Prompter.Asked.size(), 1);  // a finished programming leaves nothing to ask
    EXPECT_EQ(Fake.Of(EXIT_ONLINE_MODE).size(), 1u);
}

// Covers two ways update mode is not reached: the entering is refused at the very first request,
// or the meter answers that it runs the application. Fake.Sent is cleared each turn, so a count of
// 1 at 475 is the entering alone.
TEST_F(UpdateFormTest, WithoutUpdateModeOnlyExitIsOffered) {
    struct TCase {
        const char* Name;
        int RefuseAt;
        uint8_t Mode;
        const char* Why;
    };
    const std::vector<TCase> cases = {
        {"refused", 0, METER_RUN_MODE_UPDATE, "The meter refused entering update mode."},
        {"stays in the application", -1, METER_RUN_MODE_APP, "stays in"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Fake.Sent.clear();
        Fake.RefuseAt = c.RefuseAt;
        Fake.EnterMode = c.Mode;
        Open(1);
        EXPECT_FALSE(Form->IsInUpdateMode());
        EXPECT_TRUE(Form->StatusText().startsWith("The meter did not enter update mode: "))
            << Form->StatusText().toStdString();
        EXPECT_TRUE(Form->StatusText().contains(c.Why)) << Form->StatusText().toStdString();
        EXPECT_TRUE(Form->StatusText().endsWith("Only Exit is possible."));
        EXPECT_FALSE(Form->BtnOpenFile()->isEnabled());
        // A file loaded all the same opens nothing that would erase or write.
        ASSERT_TRUE(Form->pLoadFile(Write("fw.txt", kTiTxt)));
        for (QPushButton* b : {Form->BtnAuto(), Form->BtnErase(), Form->BtnProgR()})
            EXPECT_FALSE(b->isEnabled());
        Form->OnBtnAutoClick();
        Form->OnBtnEraseClick();
        Form->OnBtnProgRClick();
        EXPECT_EQ(Fake.Sent.size(), 1u);  // entering only
        EXPECT_TRUE(Form->BtnExit()->isEnabled());
        Form->BtnExit()->click();
        EXPECT_TRUE(Prompter.Asked.isEmpty());
    }
}

// 200 × 1024 = 204800 bytes against 256 pages × 512 = 131072 bytes. The file is refused at load,
// before any erase request.
TEST_F(UpdateFormTest, ABinaryFileLargerThanTheFlashIsRefusedBeforeAnyErase) {
    Open(2, 256);
    Prompter.FileAnswer = Write("fw.bin", Pattern(200 * 1024));
    Form->BtnOpenFile()->click();
    EXPECT_EQ(Form->StatusText(),
              "The file fw.bin is not sent: the image holds 204800 bytes, but the meter's program "
              "flash holds 131072 (256 pages of 512 bytes).");
    EXPECT_FALSE(Form->BtnAuto()->isEnabled());
    EXPECT_FALSE(Form->BtnErase()->isEnabled());
    Form->OnBtnAutoClick();
    Form->OnBtnEraseClick();
    EXPECT_TRUE(Fake.Of(ERASE_FLASH_DATA).empty());
}

TEST_F(UpdateFormTest, FailuresAreToldInTheLanguageOfTheInterface) {
    struct TCase {
        int Language;
        const char* Status;
        const char* Question;
    };
    const std::vector<TCase> cases = {
        {1,
         "编程在1/6处中止:仪表拒绝了第2行(共6行). "
         "仪表没有完整的程序:须重新擦除并写入(AUTO两者都做).",
         "仪表没有完整的程序"},
        {3,
         "La programmation s'est arrêtée à 1 sur 6: L'appareil a refusé la ligne 2 sur 6. "
         "L'appareil n'a pas de programme complet: il faut l'effacer et le programmer de nouveau "
         "(AUTO fait les deux).",
         "L'appareil n'a pas de programme complet"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Language);
        // The scope sets the language for this turn only. OpenAgainWithTiTxt then builds the
        // window in that language.
        TLanguageScope language{c.Language};
        OpenAgainWithTiTxt();
        Fake.RefuseAt = 3;
        Form->BtnAuto()->click();
        ASSERT_TRUE(Idle());
        EXPECT_EQ(Form->StatusText(), QString::fromUtf8(c.Status));
        Form->BtnExit()->click();
        ASSERT_EQ(Prompter.Asked.size(), 1);
        EXPECT_TRUE(Prompter.Asked[0].contains(QString::fromUtf8(c.Question)))
            << Prompter.Asked[0].toStdString();
        // Resets refusal so the next turn's opening enters update mode normally. RefuseAt counts
        // the entering request too.
        Fake.RefuseAt = -1;
    }
}

TEST_F(UpdateFormTest, ExitWhileProgrammingAsksFirst) {
    Open(1);
    Prompter.FileAnswer = Write("fw.txt", kTiTxt);
    Form->BtnOpenFile()->click();
    Form->BtnErase()->click();
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(Form->BtnProgR()->isEnabled());
    // Holding the meter's answers keeps programming running. Both Exit and reject() therefore meet
    // a running chain.
    Fake.Hold = true;
    Form->BtnProgR()->click();
    Prompter.Answer = false;
    Form->BtnExit()->click();
    EXPECT_EQ(Prompter.Asked.size(), 1);
    EXPECT_TRUE(Form->Chain()->IsRunning());
    EXPECT_TRUE(Fake.Of(EXIT_ONLINE_MODE).empty());
    Prompter.Answer = true;
    Form->reject();  // Esc or the close box asks the same
    // reject() asks the same question as Exit. Answered yes, it cancels the chain and sends
    // exactly one EXIT_ONLINE_MODE.
    EXPECT_EQ(Prompter.Asked.size(), 2);
    EXPECT_EQ(Form->Chain()->State(), TChainState::Cancelled);
    EXPECT_EQ(Fake.Of(EXIT_ONLINE_MODE).size(), 1u);
}

// Every line acknowledged, the update waits for a quiet link before it says OK. Exit then asks
// about that, never that the program would be left incomplete; and the answer holds for what was
// asked: when the confirmation ends while the question is open, the window closes over a done
// update; when a late refusal ends it, the new state is asked about before the window closes.
TEST_F(UpdateFormTest, ExitWhileTheUpdateIsBeingConfirmedAsksWhatIsTrueThen) {
    // Says what happens while the Exit question is open: nothing, the confirmation ends normally,
    // or a refusal arrives late.
    enum class TMeanwhile { Nothing, Confirmed, LateRefusal };
    struct TCase {
        const char* Name;
        int Language;
        TMeanwhile Meanwhile;
        bool Answer;
        TChainState End;
        int Questions;
        const char* Asked;     // in the first question
        const char* NotAsked;  // the question of an unfinished programming
        const char* Second;    // in the second question
    };
    // Each row gives the language, the answer to the first question, the chain state expected
    // afterwards, and how many questions are asked. The late refusal is the only row that leads to
    // a second question.
    const TCase cases[] = {
        {"stays", 2, TMeanwhile::Nothing, false, TChainState::Running, 1,
         "the update is being confirmed (up to ", "would be left incomplete", ""},
        {"leaves_it_unconfirmed", 3, TMeanwhile::Nothing, true, TChainState::Cancelled, 1,
         "la mise à jour est en cours de confirmation", "resterait incomplet", ""},
        {"confirmed_while_asked", 1, TMeanwhile::Confirmed, true, TChainState::Done, 1,
         "更新正在确认中", "仪表的程序将不完整", ""},
        {"refused_while_asked", 2, TMeanwhile::LateRefusal, true, TChainState::Failed, 2,
         "the update is being confirmed", "would be left incomplete",
         "The meter's program may be incomplete"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLanguageScope language{c.Language};
        OpenAgainWithTiTxt();
        Form->BtnErase()->click();
        ASSERT_TRUE(Idle());
        Form->pSetTimeouts(60000, 1, 60000);  // the confirmation lasts until the test ends it
        Form->BtnProgR()->click();
        ASSERT_TRUE(WaitFor([&] { return Form->Chain()->IsConfirming(); }));
        EXPECT_TRUE(Form->StatusText().contains(QString::fromUtf8(c.Language == 1 ? "正在确认更新"
                                                                  : c.Language == 3
                                                                      ? "en cours de confirmation"
                                                                      : "being confirmed")))
            << Form->StatusText().toStdString();
        // std::exchange lets the callback act on the first question only. In the late-refusal row
        // a second question is asked, and acting again there would offer another refusal.
        bool once = true;
        Prompter.FWhileAsked = [&] {
            if (!std::exchange(once, false)) return;
            // Elapsing the confirmation's timer while the question is open ends the update as Done
            // before the answer is taken.
            if (c.Meanwhile == TMeanwhile::Confirmed) Form->Chain()->ElapseTimer();
            if (c.Meanwhile == TMeanwhile::LateRefusal)
                Fake.Offer(*NewFrame(PACKET_REFUSED, WRITE_FLASH_DATA));
        };
        Prompter.Answer = c.Answer;
        Form->BtnExit()->click();
        // The callback captures the loop's c and once by reference. It is cleared before they go
        // out of scope at the end of this turn.
        Prompter.FWhileAsked = nullptr;
        ASSERT_EQ(Prompter.Asked.size(), c.Questions);
        EXPECT_TRUE(Prompter.Asked[0].contains(QString::fromUtf8(c.Asked)))
            << Prompter.Asked[0].toStdString();
        EXPECT_FALSE(Prompter.Asked[0].contains(QString::fromUtf8(c.NotAsked)));
        if (c.Questions > 1)
            EXPECT_TRUE(Prompter.Asked[1].contains(QString::fromUtf8(c.Second)))
                << Prompter.Asked[1].toStdString();
        EXPECT_EQ(Form->Chain()->State(), c.End);
        // The chain stays confirming only in the "stays" row, where the user kept the window open.
        EXPECT_EQ(Form->Chain()->IsConfirming(), c.End == TChainState::Running);
        // EXIT_ONLINE_MODE goes out only when the user agreed to leave.
        EXPECT_EQ(Fake.Of(EXIT_ONLINE_MODE).size(), c.Answer ? 1u : 0u);
        // "Write flash data...OK" appears in the details only when the confirmation reached Done.
        EXPECT_EQ(Form->DetailText().contains("Write flash data...OK"), c.End == TChainState::Done);
    }
}

TEST_F(UpdateFormTest, AMeterThatGoesClosesTheWindowWithItsReason) {
    Open(1);
    Prompter.FileAnswer = Write("fw.txt", kTiTxt);
    Form->BtnOpenFile()->click();
    // Hold keeps AUTO running, so the close below meets an update in progress.
    Fake.Hold = true;
    Form->BtnAuto()->click();
    // Closes every dialog open on kMeter with the given reason. The chain is cancelled without
    // asking anything and without sending EXIT_ONLINE_MODE.
    TMeterDialog::pCloseDialogsOf(kMeter, "The meter was disconnected.");
    EXPECT_EQ(Form->Chain()->State(), TChainState::Cancelled);
    EXPECT_TRUE(Prompter.Asked.isEmpty());  // no box from inside the unplug
    EXPECT_TRUE(Fake.Of(EXIT_ONLINE_MODE).empty());
    // What the main window tells once the window has closed.
    EXPECT_EQ(Form->fClosingNotice(),
              "The online update window was closed: The meter was disconnected. The meter's "
              "program may be incomplete: connect the meter again, open the online update and "
              "write the program again with AUTO.");
}

}  // namespace
