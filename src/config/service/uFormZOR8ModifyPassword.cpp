/*
 * Carries a password change through up to two requests on one TOneRequestChain. OnBtnOKClick
 * checks the three entries and starts a write (opWrite). pOnChainEnded takes the meter's
 * acknowledgement, or, when the write's outcome is not known, starts a read of the identity block
 * (opAsk); pOnAskEnded then compares the password held there with the one sent. FSending keeps the
 * new bytes across both requests and is zero-filled once neither needs them. FPassword, the digest
 * the old entry is checked against, is refreshed from what the meter reports.
 */
#include "uFormZOR8ModifyPassword.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstddef>
#include <cstring>

#include "uAppDataDef.h"
#include "uMD5.h"
#include "uMeterText.h"
#include "uPrompter.h"
#include "uProtocolDef.h"
#include "uPublic.h"

namespace {

// Caps both new-password entries and the encoded byte count checked in OnBtnOKClick.
constexpr int kMaxPasswordBytes = 19;  // the meter keeps it in 20 bytes with its zero
// Tells pOnChainEnded which of the chain's two requests ended; it is read back through
// FChain->Op().
enum TOp { opWrite, opAsk };

// The password the identity block holds: its field up to the first zero byte.
QByteArray HeldPassword(const TMeterOriginalInfo& AInfo) {
    // strnlen stops at the field's size, so a field filled to its end without a zero still gives
    // at most that many bytes and no read past it.
    const char* field = AInfo.MeterPassword;
    return QByteArray(field, qsizetype(strnlen(field, sizeof AInfo.MeterPassword)));
}

}  // namespace

// The rows follow the TMessage order, so an enum value indexes its row directly; a new message
// needs its row at the same position.
QString TFormZOR8ModifyPassword::fMessageText(TMessage AMessage, int ALanguage) {
    // Chinese, English, French; another language reads English.
    static const char* const texts[][3] = {
        {"旧密码输入错误,请重新输入!", "Old Password Error!",
         "Erreur de l'ancien mot de passe, s'il vous plaît.!"},
        {"新密码输入错误,请重新输入!", "New Password Error!",
         "Nouvelle erreur de saisie de mot de passe, s'il vous plaît."},
        {"新密码不能为空!", "The new password is empty!", "Le nouveau mot de passe est vide!"},
        {"新密码含有仪表不能保存的字符!",
         "The new password holds characters the meter cannot keep!",
         "Le nouveau mot de passe contient des caractères que l'appareil ne peut pas garder!"},
        {"新密码太长,最多19个字节!", "The new password is too long: at most 19 bytes!",
         "Le nouveau mot de passe est trop long: 19 octets au plus!"},
        {"新密码的开头和结尾不能有空格:密码按输入原样校验,空格也算在内!",
         "The new password must not begin or end with a blank: the password is checked as "
         "typed, blanks included!",
         "Le nouveau mot de passe ne doit ni commencer ni finir par un espace: le mot de passe est "
         "vérifié tel que saisi, espaces compris!"},
    };
    // Language 1 picks column 0 and 3 picks column 2; any other value, 2 or 0 for example, picks
    // column 1. Example: mNewEmpty with language 3 reads texts[2][2], the French text.
    const int k = ALanguage == 1 ? 0 : ALanguage == 3 ? 2 : 1;
    return QString::fromUtf8(texts[AMessage][k]);
}

TFormZOR8ModifyPassword::TFormZOR8ModifyPassword(QWidget* AParent,
                                                 const TMeterControl& AMeterControl,
                                                 TReplyChannel* AChannel)
    : TMeterDialog(AParent, AMeterControl, AChannel),
      FChain(new TOneRequestChain(this)),
      FPassword(fMeterPasswordDigest(AMeterControl)) {
    setObjectName(QStringLiteral("FormZOR8ModifyPassword"));
    // A bare acknowledgement of an earlier sending could be taken for this one's: the chain drains
    // before a repeat, which sends the same password again (see uRequestChain.h).
    FChain->FCountsEveryAnswer = true;
    FTag = QStringLiteral("FormZOR8ModifyPassword.OnFormCmdHandleEvent");
    const TComponentTitleName& t = gComponentTitleName;
    setWindowTitle(t.ModifyKeyFormCaption);
    auto* root = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    FEditOldPwd = pAddEdit(grid, 0, t.EnterOldKeyPrompt, "EditOldPwd");
    FEditNewPwd = pAddEdit(grid, 1, t.EnterNewKeyPrompt, "EditNewPwd");
    FEditNewPwd2 = pAddEdit(grid, 2, t.ConfirmNewKeyPrompt, "EditNewPwd2");
    // The old-password entry has no limit; its text is only compared with the digest.
    FEditNewPwd->setMaxLength(kMaxPasswordBytes);
    FEditNewPwd2->setMaxLength(kMaxPasswordBytes);
    root->addLayout(grid);
    root->addWidget(StatusLabel());
    root->addLayout(fOkCancelRow(FBtnOK, FBtnCancel));
    connect(FBtnOK, &QPushButton::clicked, this, &TFormZOR8ModifyPassword::OnBtnOKClick);
    pAddChain(FChain);
    connect(FChain, &TRequestChain::Finished, this, &TFormZOR8ModifyPassword::pOnChainEnded);
    setMinimumWidth(360);
}

QLineEdit* TFormZOR8ModifyPassword::pAddEdit(QGridLayout* AGrid, int ARow, const QString& ACaption,
                                             const char* AName) {
    auto* label = new QLabel(ACaption, this);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(AName));
    edit->setEchoMode(QLineEdit::Password);
    // Every colon goes and both trims run, so a caption "Old password :" becomes "Old password":
    // the second trim drops the blank left before the removed colon.
    edit->setAccessibleName(ACaption.trimmed().remove(QLatin1Char(':')).trimmed());
    label->setBuddy(edit);
    AGrid->addWidget(label, ARow, 0);
    AGrid->addWidget(edit, ARow, 1);
    return edit;
}

// The entries keep what was typed, so the user can correct them after the warning.
void TFormZOR8ModifyPassword::pRefuse(TMessage AMessage) {
    const QString text = fMessageText(AMessage, gSystemRunData.LanguageID);
    pSetStatus(text, true);
    Prompter().Warning(this, windowTitle(), text);
}

void TFormZOR8ModifyPassword::OnBtnOKClick() {
    // Ignored while the write or the identity read runs, so FSending is not replaced while a
    // request uses it.
    if (FChain->IsRunning()) return;
    const QString oldText = FEditOldPwd->text().trimmed();
    const QString newText = FEditNewPwd->text().trimmed();
    // The checks run in a fixed order and only the first one that fails is reported: old password,
    // equal entries, empty, blank at an edge, encoding, length.
    if (!fPasswordMatches(oldText, FPassword)) return pRefuse(mOldWrong);
    if (newText != FEditNewPwd2->text().trimmed()) return pRefuse(mNewDiffers);
    if (newText.isEmpty()) return pRefuse(mNewEmpty);
    // The password check before calibration takes the text as typed: a blank at an edge would be
    // part of the password there, and dropping it here would store another one than was typed.
    if (FEditNewPwd->text() != newText) return pRefuse(mNewBlankAtEdge);
    QByteArray bytes;
    // The text must have an exact form in the meter's text codec; otherwise nothing is sent.
    if (!fEncodeMeterTextExact(newText, bytes)) return pRefuse(mNewNotEncodable);
    // Counted after encoding, since one character can take more than one byte: 10 characters of
    // two bytes each are 20 bytes and refused.
    if (bytes.size() > kMaxPasswordBytes) return pRefuse(mNewTooLong);
    pSetStatus(QString());
    TChainRequest r;
    r.DataType = PACKET_WRITE;
    r.CmdChar = METER_PASSWORD;
    r.Payload = bytes;
    r.Prompt = QStringLiteral("设置仪表访问密码指令提交.");
    r.What = fLangText(QStringLiteral("新的访问密码"), QStringLiteral("the new access password"),
                       QStringLiteral("le nouveau mot de passe d'accès"));
    // An acknowledgement that carries a password belongs to this request only when it is this
    // one: a late answer to an earlier change is not taken for it.
    r.Matches = [bytes](const TCmdHandleData& AData) {
        // An empty text is a bare acknowledgement and matches; any other text must equal the sent
        // bytes exactly.
        const QByteArray text = AData.fStrBytes();
        return text.isEmpty() || text == bytes;
    };
    // Kept outside the request so that both endings can store or compare it; the matcher holds its
    // own copy.
    FSending = bytes;
    // Turned on again by pOnChainEnded, or by pOnAskEnded when the meter is asked, so it stays off
    // across both requests.
    FBtnOK->setEnabled(false);
    FChain->Start(opWrite, r, QStringLiteral("The meter took the new access password."));
}

void TFormZOR8ModifyPassword::pOnChainEnded(TChainState AState, const QString& AText) {
    // Reset at every ending, so only the latest run decides what IsLeftNotKnown reports.
    FLeftNotKnown = false;
    // The identity read has its own ending; everything below handles the write.
    if (FChain->Op() == opAsk) return pOnAskEnded(AState);
    // Closed while the password was on its way.
    if (AState == TChainState::Cancelled)
        FLeftNotKnown = FChain->Outcome() == TOneRequestChain::TOutcome::NotKnown;
    // Only a failure whose outcome is not known leads to asking; FSending stays filled for
    // pOnAskEnded's comparison.
    if (AState == TChainState::Failed && FChain->Outcome() == TOneRequestChain::TOutcome::NotKnown)
        return pAskMeter(AText);
    FBtnOK->setEnabled(true);
    if (AState == TChainState::Done) {
        // The meter keeps what it acknowledged; an acknowledgement without text took ours.
        const bool bare = FChain->AnswerText().isEmpty();
        const QByteArray taken = bare ? FSending : FChain->AnswerText();
        // The reference edits the record in place. Zeroing first keeps a shorter password from
        // leaving a tail of the old one: old "abcdef", new "xyz" would otherwise read "xyzdef".
        char(&field)[20] = FMeterControl.MeterOriginalInfo.MeterPassword;
        std::memset(field, 0, sizeof field);
        // The copy is capped at the field's 20 bytes; a password of at most 19 bytes keeps a zero
        // from the memset after it.
        std::memcpy(field, taken.constData(), std::min<size_t>(sizeof field, size_t(taken.size())));
        // Overwritten rather than only released, once the record holds the password.
        FSending.fill('\0');
        // The meter's record takes what this chain's answer says the meter took, so that the
        // next calibration opens with the new password.
        pTellAccepted(AcceptedBlocks(), CommID(), METER_PASSWORD, FMeterControl);
        // Comes after the record was changed, so whoever reads MeterControl() after the dialog
        // sees the new password.
        accept();
        return;
    }
    // Every other ending of the write drops the pending bytes; a cancel has already set
    // FLeftNotKnown above.
    FSending.fill('\0');
    if (AState == TChainState::Failed) pSetStatus(AText, true);
}

void TFormZOR8ModifyPassword::pAskMeter(const QString& AWhyNotKnown) {
    // Kept so that pOnAskEnded can put the first reason before its own text when the read fails
    // too.
    FNotKnown = AWhyNotKnown;
    pSetStatus(AWhyNotKnown + QLatin1Char(' ') +
                   fLangText(QStringLiteral("正在询问仪表保存的密码."),
                             QStringLiteral("The meter is asked which password it holds."),
                             QStringLiteral("L'appareil est interrogé sur le mot de passe qu'il "
                                            "garde.")),
               true);
    TChainRequest r;
    r.DataType = PACKET_READ;
    r.CmdChar = ZOR_8_METER_ORIGINAL_INFO_DATA;
    r.Prompt = QStringLiteral("读取仪表基本信息指令提交.");
    r.What = fLangText(QStringLiteral("仪表基本信息"), QStringLiteral("the meter's identity"),
                       QStringLiteral("l'identité de l'appareil"));
    // A send that fails ends the run at once, through pOnAskEnded.
    FChain->Start(
        opAsk, r, QStringLiteral("The meter's identity was read."), [](const TCmdHandleData& A) {
            // offsetof plus sizeof is the first byte after the password field; a block ending
            // anywhere before it is refused with the text below, and an empty string accepts the
            // block.
            if (A.fBlockLength() >= offsetof(TMeterOriginalInfo, MeterPassword) +
                                        sizeof(TMeterOriginalInfo::MeterPassword))
                return QString();
            return fLangText(QStringLiteral("仪表基本信息太短,不含密码."),
                             QStringLiteral("The meter's identity came too short to hold its "
                                            "password."),
                             QStringLiteral("L'identité de l'appareil est trop courte pour "
                                            "contenir son mot de passe."));
        });
}

void TFormZOR8ModifyPassword::pOnAskEnded(TChainState AState) {
    FBtnOK->setEnabled(true);
    // Any ending but Done leaves the question open: the bytes are dropped and the opener learns it
    // through IsLeftNotKnown.
    if (AState != TChainState::Done) {
        FLeftNotKnown = true;
        FSending.fill('\0');
        // A cancelled read sets no status; only a failure explains itself and names the button
        // that sends again.
        if (AState == TChainState::Failed)
            pSetStatus(FNotKnown + QLatin1Char(' ') +
                           fLangText(QStringLiteral("询问仪表也没有结果:请按%1再次发送新密码,"
                                                    "或者重新连接仪表,让程序读取它保存的密码."),
                                     QStringLiteral("Asking the meter failed too: press %1 to "
                                                    "send the new password again, or connect the "
                                                    "meter again so that the program reads the "
                                                    "password it holds."),
                                     QStringLiteral("L'interrogation de l'appareil a échoué "
                                                    "aussi: appuyez sur %1 pour envoyer de "
                                                    "nouveau le nouveau mot de passe, ou "
                                                    "reconnectez l'appareil pour que le "
                                                    "programme lise le mot de passe qu'il "
                                                    "garde."))
                               .arg(FBtnOK->text()),
                       true);
        return;
    }
    // The copy mirrors what the meter sent; the old password is checked against it from now on.
    const QByteArray answer = FChain->Answer();
    // The whole identity record is replaced, not only its password field.
    fPayloadToRecord(FMeterControl.MeterOriginalInfo, answer.constData(), size_t(answer.size()));
    FPassword = fMeterPasswordDigest(FMeterControl);
    // Compared byte for byte with what was sent; both buffers are zeroed before the result is
    // acted on.
    QByteArray held = HeldPassword(FMeterControl.MeterOriginalInfo);
    const bool taken = held == FSending;
    held.fill('\0');
    FSending.fill('\0');
    // Only exactly the sent bytes count; any other held password, the old one included, leaves the
    // dialog open for another try.
    if (taken) {
        pShowDebugMsg(clr::Navy, FTag, QStringLiteral("The meter holds the new access password."));
        accept();
        return;
    }
    pSetStatus(fLangText(QStringLiteral("仪表没有接受新密码:它保存的是另一个密码.请按%1再试一次."),
                         QStringLiteral("The meter did not take the new access password: it "
                                        "holds another one. Press %1 to try again."),
                         QStringLiteral("L'appareil n'a pas pris le nouveau mot de passe d'accès: "
                                        "il en garde un autre. Appuyez sur %1 pour réessayer."))
                   .arg(FBtnOK->text()),
               true);
}
