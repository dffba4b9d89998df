// The access password change offscreen against a meter on a reply channel: what is refused
// before anything is sent, what goes to the meter, which acknowledgement closes the dialog, and
// that the new password reaches no debug line.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "../app/shell_testutil.h"
#include "fakemeter_testutil.h"
#include "linkscript_testutil.h"
#include "uFormZOR8ModifyPassword.h"
#include "uMD5.h"
#include "uMeterText.h"

using namespace fmtest;
using namespace shelltest;

namespace {

const QString kMeter = QStringLiteral("/dev/ttyPWD0");

class ModifyPasswordTest : public ::testing::Test {
protected:
    TFakePrompter Prompter;
    TPrompterScope PrompterScope{&Prompter};
    TLanguageScope English{2};
    TReplyChannel Channel;
    TFakeMeter Fake{Channel, kMeter};
    std::unique_ptr<TFormZOR8ModifyPassword> Form;
    QStringList Lines;

    void SetUp() override {
        TMeterControl mc = DefaultMeterControl();
        mc.CommID = kMeter;
        StringToMeterText(QStringLiteral("807162"), mc.MeterOriginalInfo.MeterPassword);
        Form = std::make_unique<TFormZOR8ModifyPassword>(nullptr, mc, &Channel);
        Form->pSetSendFunc(Fake.Sender(Form.get()));
        Form->pSetTimeouts(50, 1);
        Form->FOnShowDebugMsg = [this](TColor, const QString& ATag, const QString& AText) {
            Lines << ATag + " " + AText;
        };
    }
    void Type(const QString& AOld, const QString& ANew, const QString& AConfirm) {
        Form->EditOldPwd()->setText(AOld);
        Form->EditNewPwd()->setText(ANew);
        Form->EditNewPwd2()->setText(AConfirm);
        Form->BtnOK()->click();
    }
};

constexpr const char* kBlank =
    "The new password must not begin or end with a blank: the password is checked as typed, "
    "blanks included!";

TEST_F(ModifyPasswordTest, WrongOrUnusableEntriesAreRefusedAndNothingIsSent) {
    struct TCase {
        QString Old, New, Confirm;
        const char* Message;
    };
    const std::vector<TCase> cases = {
        {"807161", "4321", "4321", "Old Password Error!"},
        {"807162", "4321", "4322", "New Password Error!"},
        {"807162", "", "", "The new password is empty!"},
        {"807162", "  ", " ", "The new password is empty!"},
        // The check before calibration takes the password as typed, blanks included.
        {"807162", "Ab1 ", "Ab1 ", kBlank},
        {"807162", " Ab1", "Ab1", kBlank},
        {"807162", "Ab1\t", "Ab1", kBlank},
        // Ten Chinese characters fit the box but take 20 bytes in the meter's codec.
        {"807162", QString(10, QChar(0x5BC6)), QString(10, QChar(0x5BC6)),
         "The new password is too long: at most 19 bytes!"},
        {"807162", QStringLiteral("pw\U0001F600"), QStringLiteral("pw\U0001F600"),
         "The new password holds characters the meter cannot keep!"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        Prompter.Asked.clear();
        Type(c.Old, c.New, c.Confirm);
        ASSERT_EQ(Prompter.Asked.size(), 1);
        EXPECT_TRUE(Prompter.Asked[0].endsWith(QString::fromUtf8(c.Message)));
        EXPECT_EQ(Form->StatusText(), QString::fromUtf8(c.Message));
        EXPECT_TRUE(Fake.Sent.empty());
        EXPECT_TRUE(Form->isVisible() || Form->result() == 0);
    }
    EXPECT_EQ(TFormZOR8ModifyPassword::fMessageText(TFormZOR8ModifyPassword::mOldWrong, 1),
              QStringLiteral("旧密码输入错误,请重新输入!"));
    using M = TFormZOR8ModifyPassword;
    EXPECT_EQ(M::fMessageText(M::mNewBlankAtEdge, 1),
              QStringLiteral("新密码的开头和结尾不能有空格:密码按输入原样校验,空格也算在内!"));
    EXPECT_EQ(M::fMessageText(M::mNewBlankAtEdge, 3),
              QStringLiteral("Le nouveau mot de passe ne doit ni commencer ni finir par un espace: "
                             "le mot de passe est vérifié tel que saisi, espaces compris!"));
}

TEST_F(ModifyPasswordTest, OnlyTheOwnMeterAcknowledgementClosesTheDialog) {
    Fake.Hold = true;
    QSignalSpy finished(Form.get(), &QDialog::finished);
    // Blanks around the old password do not count; the 19 bytes of the meter's field are
    // allowed.
    Type(" 807162 ", "abcdefghijklmnopqrs", "abcdefghijklmnopqrs");
    ASSERT_EQ(Fake.Sent.size(), 1u);
    EXPECT_EQ(Fake.Sent[0].CmdChar, METER_PASSWORD);
    EXPECT_EQ(Fake.Sent[0].DataType, PACKET_WRITE);
    EXPECT_EQ(Fake.Sent[0].Payload, QByteArray("abcdefghijklmnopqrs"));  // no zero byte
    EXPECT_FALSE(Form->BtnOK()->isEnabled());
    auto ack = TextFrame(PACKET_EXECUTED, METER_PASSWORD, "abcdefghijklmnopqrs");
    Channel.Offer("/dev/ttyOTHER", *ack);
    EXPECT_EQ(finished.count(), 0);
    Fake.Answer();
    EXPECT_EQ(finished.count(), 0);  // done once the link stayed quiet for a whole wait
    Form->Chain()->ElapseTimer();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][0].toInt(), QDialog::Accepted);
    EXPECT_EQ(MeterTextToString(Form->MeterControl().MeterOriginalInfo.MeterPassword),
              "abcdefghijklmnopqrs");
    for (const QString& l : Lines) {
        EXPECT_FALSE(l.contains("abcdefghij")) << l.toStdString();
        EXPECT_FALSE(l.contains("807162")) << l.toStdString();
    }
}

// A refusal of the only sending is the meter's no. A silence leaves open whether the meter took
// the password, and a meter that does not answer the question either leaves it open still.
TEST_F(ModifyPasswordTest, ARefusalOrSilenceLeavesTheDialogOpenWithTheReason) {
    Fake.RefuseAt = 0;
    Type("807162", "4321", "4321");
    ASSERT_TRUE(WaitFor([&] { return !Form->Chain()->IsRunning(); }));
    EXPECT_TRUE(Form->StatusText().contains("refused"));
    EXPECT_TRUE(Form->BtnOK()->isEnabled());
    Fake.RefuseAt = -1;
    Fake.Hold = true;
    Form->BtnOK()->click();
    ASSERT_TRUE(WaitFor([&] { return !Form->Chain()->IsRunning(); }));
    EXPECT_TRUE(Form->StatusText().startsWith(
        "It is not known whether the meter took the new access password (sent 2 times): no "
        "answer came"))
        << Form->StatusText().toStdString();
    EXPECT_TRUE(Form->StatusText().contains("Asking the meter failed too"));
    EXPECT_TRUE(Form->BtnOK()->isEnabled());
    EXPECT_EQ(Fake.Of(METER_PASSWORD).size(), 3u);                  // the second one sent twice
    EXPECT_EQ(Fake.Of(ZOR_8_METER_ORIGINAL_INFO_DATA).size(), 2u);  // asked twice
    EXPECT_EQ(Form->result(), 0);
}

TEST_F(ModifyPasswordTest, AnAcknowledgementWithoutTextKeepsThePasswordThatWasSent) {
    Fake.BareAcks = true;
    Type("807162", "4321", "4321");
    ASSERT_TRUE(WaitFor([&] { return !Form->Chain()->IsRunning(); }));
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    EXPECT_EQ(MeterTextToString(Form->MeterControl().MeterOriginalInfo.MeterPassword), "4321");
}

TEST_F(ModifyPasswordTest, ALateAcknowledgementOfAnEarlierPasswordIsNotTakenForThisOne) {
    Fake.Hold = true;
    Type("807162", "4321", "4321");
    Fake.Offer(*TextFrame(PACKET_EXECUTED, METER_PASSWORD, "9876"));
    EXPECT_TRUE(Form->Chain()->IsRunning());
    Fake.Answer();
    Form->Chain()->ElapseTimer();  // the quiet wait before done
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    EXPECT_EQ(MeterTextToString(Form->MeterControl().MeterOriginalInfo.MeterPassword), "4321");
}

// A meter whose acknowledgements carry no text, over a link that misbehaves on a virtual clock.
// The user types a new password, and another one each time the dialog says the meter did not take
// it or that this is not known. What the dialog says is checked against what the meter holds: it
// closes only with the password the meter holds, says the meter did not take it only when the
// meter holds another, and otherwise says that it is not known. Where a repeat was refused or no
// answer came, the dialog reads the meter's identity to find out.
TEST_F(ModifyPasswordTest, TheDialogSaysWhatTheMeterHolds) {
    using namespace linktest;
    const struct {
        const char* Name;
        std::vector<TFault> Faults;  // by the sending, from 1 (the reads of the identity count)
        const char* Ends;            // each password typed: D taken, F not taken, U not known
    } rows[] = {
        {"sound link", {}, "D"},
        {"late by one wait", {{1, TFate::Late, 1}}, "D"},
        {"late by two waits", {{1, TFate::Late, 2}}, "D"},
        {"late by three waits", {{1, TFate::Late, 3}}, "D"},
        {"late, then the repeat lost", {{1, TFate::Late, 3}, {2, TFate::RequestLost}}, "D"},
        {"late, then the repeat refused", {{1, TFate::Late, 3}, {2, TFate::Refused}}, "D"},
        {"silent, then late past the next", {{1, TFate::Late, 9}, {2, TFate::RequestLost}}, "D"},
        {"doubled", {{1, TFate::Doubled}}, "D"},
        {"refused, then doubled", {{1, TFate::Refused}, {2, TFate::Doubled}}, "FD"},
        {"lost twice", {{1, TFate::RequestLost}, {2, TFate::RequestLost}}, "FD"},
        {"late, the repeat refused, the reading refused",
         {{1, TFate::Late, 9}, {2, TFate::Refused}, {3, TFate::Refused}},
         "UD"},
        {"answers lost, the readings lost",
         {{1, TFate::AnswerLost},
          {2, TFate::AnswerLost},
          {3, TFate::RequestLost},
          {4, TFate::RequestLost}},
         "UD"},
    };
    const QString typed[] = {"1111", "2222", "3333"};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        SetUp();
        Form->pSetTimeouts(60000, 1);  // time passes when the link says so
        QByteArray held = "807162";
        TLink link;
        link.Faults = row.Faults;
        link.Meter = [&](const TChainRequest& R) {
            if (R.DataType == PACKET_READ)
                return BlockFrame(PACKET_REPLY, R.CmdChar, IdentityBlock(held));
            held = R.Payload;
            return NewFrame(PACKET_EXECUTED, METER_PASSWORD);
        };
        link.Deliver = [&](const TCmdHandleData& D) { Channel.Offer(kMeter, D); };
        link.Elapse = [&] { return Form->Chain()->ElapseTimer(); };
        Form->pSetSendFunc(link.Func());
        QString ends;
        for (const QString& password : typed) {
            Type("807162", password, password);
            link.Run();
            ASSERT_FALSE(Form->Chain()->IsRunning());
            const bool taken = Form->result() == QDialog::Accepted;
            const bool unknown = Form->StatusText().startsWith("It is not known whether");
            ends += taken ? 'D' : unknown ? 'U' : 'F';
            if (taken) {
                EXPECT_EQ(held, password.toLatin1());
                EXPECT_EQ(MeterTextToString(Form->MeterControl().MeterOriginalInfo.MeterPassword),
                          password);
                break;
            }
            if (!unknown) EXPECT_NE(held, password.toLatin1()) << Form->StatusText().toStdString();
        }
        EXPECT_EQ(ends, QString::fromLatin1(row.Ends));
        link.Settle();
        EXPECT_FALSE(Form->Chain()->IsRunning());
        for (const QString& l : Lines)
            for (const QString& p : typed) EXPECT_FALSE(l.contains(p)) << l.toStdString();
    }
}

// Told in the language of the interface: the change's end that leaves open what the meter holds,
// then what came of asking the meter.
TEST_F(ModifyPasswordTest, WhatIsNotKnownIsToldInTheLanguageOfTheInterface) {
    using namespace linktest;
    const struct {
        int Language;
        std::vector<TFault> Faults;
        const char* Status;
    } rows[] = {
        {2,
         {{1, TFate::Late, 9}, {2, TFate::Refused}, {3, TFate::Refused}},
         "It is not known whether the meter took the new access password (sent 2 times): a refusal "
         "came, which may belong to another sending. Asking the meter failed too: press OK to "
         "send the new password again, or connect the meter again so that the program reads the "
         "password it holds."},
        {1,
         {{1, TFate::RequestLost}, {2, TFate::RequestLost}},
         "仪表没有接受新密码:它保存的是另一个密码.请按确认再试一次."},
        {3,
         {{1, TFate::AnswerLost}, {2, TFate::AnswerLost}, {3, TFate::Refused}},
         "On ne sait pas si l'appareil a pris le nouveau mot de passe d'accès (envoyé 2 fois): "
         "aucune réponse n'est arrivée, une réponse a pu se perdre. L'interrogation de l'appareil "
         "a échoué aussi: appuyez sur Confirmation pour envoyer de nouveau le nouveau mot de "
         "passe, ou "
         "reconnectez l'appareil pour que le programme lise le mot de passe qu'il garde."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Language);
        const TLanguageScope language{row.Language};
        SetUp();
        Form->pSetTimeouts(60000, 1);
        TLink link;
        link.Faults = row.Faults;
        link.Meter = [&](const TChainRequest& R) {
            if (R.DataType == PACKET_READ)
                return BlockFrame(PACKET_REPLY, R.CmdChar, IdentityBlock("807162"));
            return NewFrame(PACKET_EXECUTED, METER_PASSWORD);
        };
        link.Deliver = [&](const TCmdHandleData& D) { Channel.Offer(kMeter, D); };
        link.Elapse = [&] { return Form->Chain()->ElapseTimer(); };
        Form->pSetSendFunc(link.Func());
        Type("807162", "4321", "4321");
        link.Run();
        EXPECT_EQ(Form->StatusText(), QString::fromUtf8(row.Status));
        EXPECT_TRUE(Form->BtnOK()->isEnabled());
        link.Settle();
    }
}

TEST_F(ModifyPasswordTest, ARefusalIsToldInTheLanguageOfTheInterface) {
    const TLanguageScope french{3};
    Fake.RefuseAt = 0;
    Type("807162", "4321", "4321");
    ASSERT_TRUE(WaitFor([&] { return !Form->Chain()->IsRunning(); }));
    EXPECT_EQ(Form->StatusText(), "L'appareil a refusé le nouveau mot de passe d'accès.");
}

}  // namespace
