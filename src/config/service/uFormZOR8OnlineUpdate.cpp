/*
 * Drives a firmware update of one meter through a TZOR8UpdateChain. pSetMeterControl starts the
 * request that puts the meter into update mode; a file is then loaded with the meter's format and
 * flash page figures, and the buttons start an erase, a programming run, or both with AUTO. Every
 * chain ending comes back through pOnChainEnded, which records update mode and the erase in
 * FInUpdateMode and FErased, and pUpdateButtons derives from them what is enabled. Exit goes
 * through reject, which asks first while the meter's program may be left incomplete; OnClosing
 * sends the exit request without waiting for an answer.
 */
#include "uFormZOR8OnlineUpdate.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <optional>

#include "uAppDataDef.h"
#include "uCommonFunc.h"
#include "uPrompter.h"
#include "uPublic.h"

namespace {

// The reply tag is kept in FTag; this one marks messages about entering, leaving and loading
// files.
const QString kTagForm = QStringLiteral("OnlineUpdate.FormClose");
const QString kTagReply = QStringLiteral("OnlineUpdate.OnFormCmdHandleEvent");

// Language 2 reads English and 3 French; any other value, 0 or 1 included, reads Chinese.
QString PromptText(int ALanguage) {
    switch (ALanguage) {
        case 2:
            return QStringLiteral("Online update operation...");
        case 3:
            return QStringLiteral("La ligne de l'opération de mise à jour...");
        default:
            return QStringLiteral("在线更新操作...");
    }
}

}  // namespace

TFormZOR8OnlineUpdate::TFormZOR8OnlineUpdate(QWidget* AParent, const TMeterControl& AMeterControl,
                                             TReplyChannel* AChannel)
    : TMeterDialog(AParent, AMeterControl, AChannel), FChain(new TZOR8UpdateChain(this)) {
    setObjectName(QStringLiteral("FormZOR8OnlineUpdate"));
    FTag = kTagReply;
    // pBuild makes the widgets that pSetCaptions fills in, so it must run first.
    pBuild();
    pSetCaptions();
    pAddChain(FChain);
    connect(FChain, &TZOR8UpdateChain::Detail, this, &TFormZOR8OnlineUpdate::pDetail);
    connect(FChain, &TRequestChain::Progress, this, &TFormZOR8OnlineUpdate::pShowProgress);
    connect(FChain, &TRequestChain::Finished, this, &TFormZOR8OnlineUpdate::pOnChainEnded);
    // Sets the first enabled states from the flags and the chain before any request has run.
    pUpdateButtons();
}

void TFormZOR8OnlineUpdate::pBuild() {
    auto* root = new QVBoxLayout(this);
    gbSelectUpdateFile = new QGroupBox(this);
    gbSelectUpdateFile->setObjectName(QStringLiteral("gbSelectUpdateFile"));
    auto* fileRow = new QHBoxLayout(gbSelectUpdateFile);
    FLabelFilePath = new QLabel(gbSelectUpdateFile);
    FEditFilePath = new QLineEdit(gbSelectUpdateFile);
    FEditFilePath->setObjectName(QStringLiteral("EditFilePath"));
    FEditFilePath->setReadOnly(true);
    FLabelFilePath->setBuddy(FEditFilePath);
    FBtnOpenFile = new QPushButton(QStringLiteral("..."), gbSelectUpdateFile);
    FBtnOpenFile->setObjectName(QStringLiteral("BtnOpenFile"));
    fileRow->addWidget(FLabelFilePath);
    fileRow->addWidget(FEditFilePath, 1);
    fileRow->addWidget(FBtnOpenFile);
    root->addWidget(gbSelectUpdateFile);

    gbUpdate = new QGroupBox(this);
    gbUpdate->setObjectName(QStringLiteral("gbUpdate"));
    auto* ul = new QVBoxLayout(gbUpdate);
    auto* buttons = new QHBoxLayout;
    // Auto-default is off on every button made here, so pressing Enter in the dialog presses none
    // of them.
    auto makeButton = [this](const char* AName, QBoxLayout* ALayout) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(AName));
        b->setAutoDefault(false);
        ALayout->addWidget(b);
        return b;
    };
    FBtnAuto = makeButton("BtnAuto", buttons);
    FBtnErase = makeButton("BtnErase", buttons);
    FBtnProgR = makeButton("BtnProgR", buttons);
    buttons->addStretch(1);
    ul->addLayout(buttons);
    sProgressBar = new QProgressBar(gbUpdate);
    sProgressBar->setObjectName(QStringLiteral("sProgressBar"));
    // A range of 0 to 1 at value 0 shows an empty bar; a range of 0 to 0 would show a busy
    // indicator instead.
    sProgressBar->setRange(0, 1);
    sProgressBar->setValue(0);
    ul->addWidget(sProgressBar);
    // The log pDetail appends to; DetailText reads it back as plain text.
    FRichEditDetail = new QTextEdit(gbUpdate);
    FRichEditDetail->setObjectName(QStringLiteral("RichEditDetail"));
    FRichEditDetail->setReadOnly(true);
    ul->addWidget(FRichEditDetail, 1);
    root->addWidget(gbUpdate, 1);
    root->addWidget(StatusLabel());

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    FBtnExit = makeButton("BtnExit", bottom);
    root->addLayout(bottom);

    connect(FBtnOpenFile, &QPushButton::clicked, this, &TFormZOR8OnlineUpdate::OnBtnOpenFileClick);
    connect(FBtnAuto, &QPushButton::clicked, this, &TFormZOR8OnlineUpdate::OnBtnAutoClick);
    connect(FBtnErase, &QPushButton::clicked, this, &TFormZOR8OnlineUpdate::OnBtnEraseClick);
    connect(FBtnProgR, &QPushButton::clicked, this, &TFormZOR8OnlineUpdate::OnBtnProgRClick);
    // Wired to reject rather than close, so leaving passes through the exit questions.
    connect(FBtnExit, &QPushButton::clicked, this, &TFormZOR8OnlineUpdate::reject);
    resize(560, 460);
}

void TFormZOR8OnlineUpdate::pSetCaptions() {
    const TComponentTitleName& t = gComponentTitleName;
    setWindowTitle(t.FormOnlineUpdateTitle);
    FLabelFilePath->setText(t.OnlineLabelFilePath);
    FEditFilePath->setAccessibleName(t.OnlineLabelFilePath);
    gbSelectUpdateFile->setTitle(t.OnlineFormgbSelectFile);
    FBtnOpenFile->setAccessibleName(t.OnlineFormgbSelectFile);
    FBtnOpenFile->setToolTip(t.OnlineFormgbSelectFile);
    gbUpdate->setTitle(t.OnlineFormgbupdate);
    FBtnAuto->setText(t.OnlineBtnAuto);
    FBtnErase->setText(t.OnlineBtnErase);
    FBtnProgR->setText(t.OnlineBtnProgR);
    FBtnExit->setText(t.bExit);
    sProgressBar->setAccessibleName(t.OnlineFormgbupdate);
    FRichEditDetail->setAccessibleName(t.OnlineFormgbupdate);
}

// The erase gets its own time-out, kept on the chain, beside the shared time-out and resend count.
void TFormZOR8OnlineUpdate::pSetTimeouts(int ATimeoutMs, int AMaxResends, int AEraseTimeoutMs) {
    TMeterDialog::pSetTimeouts(ATimeoutMs, AMaxResends);
    FChain->FEraseTimeoutMs = AEraseTimeoutMs;
}

// Shows the prompt, logs the entry and starts the request that puts the meter into update mode;
// its ending in pOnChainEnded sets FInUpdateMode.
void TFormZOR8OnlineUpdate::pSetMeterControl() {
    if (FOnShowPrompt) FOnShowPrompt(PromptText(gSystemRunData.LanguageID));
    pShowDebugMsg(clr::Blue, kTagForm, QStringLiteral("进入在线更新界面."));
    FChain->Enter();
    pUpdateButtons();
}

void TFormZOR8OnlineUpdate::pUpdateButtons() {
    const bool busy = FChain->IsRunning();
    // Nothing is erased or written to a meter that did not say it is in update mode.
    const bool canSend = FInUpdateMode && !FChain->File().fIsEmpty() && !busy;
    FBtnAuto->setEnabled(canSend);
    FBtnErase->setEnabled(canSend);
    // PROGR also needs a finished manual erase, since it writes without erasing.
    FBtnProgR->setEnabled(canSend && FErased);
    // FOpenFileLocked, set when AUTO or PROGR starts, keeps the loaded file from being replaced.
    FBtnOpenFile->setEnabled(FInUpdateMode && !busy && !FOpenFileLocked);
    // Exit always works: while the meter is erased or programmed it asks first.
    FBtnExit->setEnabled(true);
}

// Each line gets its time, an escaped text so that "<" or "&" in a path shows as typed, and a
// colour from the low 24 bits: 0xFF0000 gives #ff0000, and 0x0000FF is padded to #0000ff.
void TFormZOR8OnlineUpdate::pDetail(uint32_t AColor, const QString& AText) {
    const QString line = TCommonFunc::Now().toString(QStringLiteral("HH:mm:ss")) +
                         QLatin1Char(' ') + AText.toHtmlEscaped();
    FRichEditDetail->append(QStringLiteral("<span style=\"color:#%1\">%2</span>")
                                .arg(AColor & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                                .arg(line));
}

QString TFormZOR8OnlineUpdate::DetailText() const {
    return FRichEditDetail->toPlainText();
}

void TFormZOR8OnlineUpdate::OnBtnOpenFileClick() {
    // The file filter comes from the file format the meter gave in its identity.
    const QString path =
        Prompter().OpenFile(this, gComponentTitleName.OnlineFormgbSelectFile, QDir::currentPath(),
                            fFirmwareFilter(FMeterControl.MeterOriginalInfo.AppFileFormat));
    // An empty path loads nothing, so the current file stays.
    if (!path.isEmpty()) pLoadFile(path);
}

bool TFormZOR8OnlineUpdate::pLoadFile(const QString& APath) {
    // Shown before loading, so a refused file still shows which path was tried.
    FEditFilePath->setText(QDir::toNativeSeparators(APath));
    TFirmwareFile file;
    TFirmwareError error;
    const TMeterOriginalInfo& info = FMeterControl.MeterOriginalInfo;
    const bool ok = fLoadFirmwareFile(APath, info.AppFileFormat, file, error,
                                      info.BytesPerFlashPage, info.FlashPageNumber);
    const bool bin = file.Kind == TFirmwareKind::Binary;
    pDetail(clr::Black, QStringLiteral("Loading %1 file \"%2\"...")
                            .arg(QString::fromLatin1(FirmwareKindName(file.Kind)), APath));
    // Any new file, good or bad, clears FErased, so PROGR needs a new erase before it writes this
    // file.
    FErased = false;
    if (!ok) {
        // A default-made file takes the old one's place, so nothing of the earlier file can still
        // be sent.
        FChain->SetFile(TFirmwareFile{});
        const QString text = fLangText(QStringLiteral("文件%1不能发送:%2."),
                                       QStringLiteral("The file %1 is not sent: %2."),
                                       QStringLiteral("Le fichier %1 n'est pas envoyé: %2."))
                                 .arg(QFileInfo(APath).fileName(), error.fText());
        pDetail(clr::Red, text);
        pShowDebugMsg(clr::Red, kTagForm, text);
        // The reason goes to the log, the debug line and the status, and the buttons follow the
        // emptied file.
        pSetStatus(text, true);
        pUpdateButtons();
        return false;
    }
    pDetail(clr::Black, bin ? QStringLiteral("Load %1 bytes.").arg(file.Bytes.size())
                            : QStringLiteral("Load %1 lines.").arg(file.Lines.size()));
    pSetStatus(QString());
    // Moved into the chain; from here on file is not used.
    FChain->SetFile(std::move(file));
    // The bar counts bytes for a binary file and lines otherwise; max keeps a total of 0 from
    // giving the busy range 0 to 0.
    sProgressBar->setRange(0, std::max(FChain->Total(), 1));
    sProgressBar->setValue(0);
    sProgressBar->setFormat(bin ? QStringLiteral("%v / %m bytes")
                                : QStringLiteral("%v / %m lines"));
    pUpdateButtons();
    return true;
}

void TFormZOR8OnlineUpdate::OnBtnAutoClick() {
    // Repeats the button conditions, so a direct call outside update mode or without a file does
    // nothing.
    if (!FInUpdateMode || FChain->File().fIsEmpty()) return;
    // A false return means nothing started; the flags and buttons stay as they were.
    if (!FChain->Erase(true)) return;
    FOpenFileLocked = true;
    pSetStatus(QString());
    pUpdateButtons();
}

void TFormZOR8OnlineUpdate::OnBtnEraseClick() {
    if (!FInUpdateMode || FChain->File().fIsEmpty()) return;
    // Cleared before the erase starts, so PROGR stays off while it runs and after it fails; a
    // finished erase sets it in pOnChainEnded.
    FErased = false;
    if (!FChain->Erase(false)) return;
    pSetStatus(QString());
    pUpdateButtons();
}

void TFormZOR8OnlineUpdate::OnBtnProgRClick() {
    if (!FInUpdateMode || FChain->File().fIsEmpty()) return;
    if (!FChain->Program()) return;
    FOpenFileLocked = true;
    pSetStatus(QString());
    pUpdateButtons();
}

void TFormZOR8OnlineUpdate::pShowProgress() {
    // Progress during entering and erasing leaves the bar alone; only programming moves it.
    if (FChain->Stage() != TZOR8UpdateChain::TStage::Program &&
        FChain->Stage() != TZOR8UpdateChain::TStage::End)
        return;
    // The range is set again at each signal from the chain's current total.
    sProgressBar->setRange(0, std::max(FChain->Total(), 1));
    sProgressBar->setValue(FChain->Done());
    // Once the whole file is acknowledged and the chain waits for late answers, the status counts
    // down the seconds left.
    if (FChain->IsRunning() && FChain->IsConfirming()) pSetStatus(fConfirmingText(false));
}

void TFormZOR8OnlineUpdate::pOnChainEnded(TChainState AState, const QString& AText) {
    const TZOR8UpdateChain::TStage stage = FChain->Stage();
    // Only the entering stage decides update mode; a failure there leaves only Exit enabled.
    if (stage == TZOR8UpdateChain::TStage::Enter) FInUpdateMode = AState == TChainState::Done;
    if (AState == TChainState::Done) {
        // A manual erase opens PROGR; a finished programming closes it again.
        FErased = stage == TZOR8UpdateChain::TStage::Erase;
        if (stage == TZOR8UpdateChain::TStage::Program || stage == TZOR8UpdateChain::TStage::End)
            sProgressBar->setValue(sProgressBar->maximum());
        // Entering ends without a status text; every other finished stage shows its own.
        pSetStatus(stage == TZOR8UpdateChain::TStage::Enter ? QString() : AText);
    } else if (AState == TChainState::Failed) {
        // Only a failure clears FErased and writes the status; a cancellation goes straight to the
        // button update.
        FErased = false;
        const QString text = fFailureText(AText);
        pDetail(clr::Red, text);
        pSetStatus(text, true);
    }
    pUpdateButtons();
}

QString TFormZOR8OnlineUpdate::fFailureText(const QString& AWhy) const {
    // NotDone means the step is known to have had no effect; any other outcome leaves open what
    // the meter did, and the texts say so.
    const bool known = FChain->Outcome() == TZOR8UpdateChain::TOutcome::NotDone;
    switch (FChain->Stage()) {
        case TZOR8UpdateChain::TStage::Enter:
            if (known)
                return fLangText(QStringLiteral("仪表没有进入更新模式:%1 只能退出."),
                                 QStringLiteral("The meter did not enter update mode: %1 Only "
                                                "Exit is possible."),
                                 QStringLiteral("L'appareil n'est pas entré en mode de mise à "
                                                "jour: %1 Seule la sortie est possible."))
                    .arg(AWhy);
            // Exit is still offered, and the leave request is sent to the meter whatever it did.
            return fLangText(QStringLiteral("不知道仪表是否进入了更新模式:%1 只能退出,退出时会通知"
                                            "仪表离开更新模式."),
                             QStringLiteral("Whether the meter entered update mode is not known: "
                                            "%1 Only Exit is possible; it tells the meter to leave "
                                            "update mode."),
                             QStringLiteral("On ne sait pas si l'appareil est entré en mode de "
                                            "mise à jour: %1 Seule la sortie est possible; elle "
                                            "lui demande de quitter ce mode."))
                .arg(AWhy);
        case TZOR8UpdateChain::TStage::Erase: {
            const QString text =
                fLangText(QStringLiteral("擦除中止:%1"), QStringLiteral("The erase stopped: %1"),
                          QStringLiteral("L'effacement s'est arrêté: %1"))
                    .arg(AWhy);
            return known ? text : text + QLatin1Char(' ') + fNotKnownText();
        }
        default:
            break;
    }
    // Programming and the end stage come here; a known outcome means the meter was erased and the
    // program is incomplete.
    const QString again =
        fLangText(QStringLiteral("仪表没有完整的程序:须重新擦除并写入(AUTO两者都做)."),
                  QStringLiteral("The meter has no complete program: it must be erased and "
                                 "programmed again (AUTO does both)."),
                  QStringLiteral("L'appareil n'a pas de programme complet: il faut l'effacer "
                                 "et le programmer de nouveau (AUTO fait les deux)."));
    // Example: a run stopped after 300 of 1200 lines with a known outcome reads "The programming
    // stopped at 300 of 1200: " then the reason and the text asking for a new erase and
    // programming.
    return fLangText(QStringLiteral("编程在%1/%2处中止:%3"),
                     QStringLiteral("The programming stopped at %1 of %2: %3"),
                     QStringLiteral("La programmation s'est arrêtée à %1 sur %2: %3"))
               .arg(FChain->Done())
               .arg(FChain->Total())
               .arg(AWhy) +
           QLatin1Char(' ') + (known ? again : fNotKnownText());
}

QString TFormZOR8OnlineUpdate::fNotKnownText() {
    return fLangText(QStringLiteral("不知道仪表的程序是否完整:请重新擦除并写入(AUTO两者都做)."),
                     QStringLiteral("Whether the meter holds a complete program is not known: "
                                    "erase and program it again (AUTO does both)."),
                     QStringLiteral("On ne sait pas si l'appareil a un programme complet: "
                                    "effacez-le et programmez-le de nouveau (AUTO fait les "
                                    "deux)."));
}

TFormZOR8OnlineUpdate::TExitQuestion TFormZOR8OnlineUpdate::fExitQuestion() const {
    const TZOR8UpdateChain::TStage stage = FChain->Stage();
    // A running entering request raises no question; a running erase asks Busy, and a running
    // programming asks Confirming only while it waits for late answers.
    if (FChain->IsRunning() && stage != TZOR8UpdateChain::TStage::Enter) {
        const bool programmed =
            stage == TZOR8UpdateChain::TStage::Program || stage == TZOR8UpdateChain::TStage::End;
        return programmed && FChain->IsConfirming() ? TExitQuestion::Confirming
                                                    : TExitQuestion::Busy;
    }
    // Checked before the uncertain case, so the stronger text is asked when both report true.
    if (FChain->ProgramKnownIncomplete()) return TExitQuestion::KnownIncomplete;
    if (FChain->ProgramIncomplete()) return TExitQuestion::MaybeIncomplete;
    return TExitQuestion::None;
}

QString TFormZOR8OnlineUpdate::fConfirmingText(bool AAsk) const {
    const qint64 left = FChain->TimerLeftMs().value_or(0);
    // Rounds up: 1 ms and 1000 ms both show 1 s, 1001 ms shows 2 s; no timer left counts as 0.
    const QString seconds = QString::number((left + 999) / 1000);
    if (!AAsk)
        return fLangText(QStringLiteral("仪表已应答了整个文件,正在确认更新:最多还等%1秒,看是否有迟"
                                        "到的应答表明缺少某一部分."),
                         QStringLiteral("The meter acknowledged the whole file; the update is "
                                        "being confirmed: up to %1 s more for a late answer that "
                                        "would show a part missing."),
                         QStringLiteral("L'appareil a acquitté tout le fichier; la mise à jour est "
                                        "en cours de confirmation: encore %1 s au plus pour une "
                                        "réponse tardive qui montrerait qu'une partie manque."))
            .arg(seconds);
    return fLangText(
               QStringLiteral("仪表已应答了整个文件,更新正在确认中(最多还需%1秒:迟到的应答"
                              "仍可能表明缺少某一部分).现在退出吗?那样将无法确定仪表的程序是"
                              "否完整."),
               QStringLiteral("The meter acknowledged the whole file and the update is being "
                              "confirmed (up to %1 s more: a late answer may still show a "
                              "part missing). Exit now, without knowing for sure that the "
                              "meter's program is complete?"),
               QStringLiteral("L'appareil a acquitté tout le fichier et la mise à jour est en "
                              "cours de confirmation (encore %1 s au plus: une réponse "
                              "tardive peut encore montrer qu'une partie manque). Quitter "
                              "maintenant, sans savoir avec certitude que le programme de "
                              "l'appareil est complet?"))
        .arg(seconds);
}

QString TFormZOR8OnlineUpdate::fExitQuestionText(TExitQuestion AQuestion) const {
    switch (AQuestion) {
        case TExitQuestion::None:
            break;
        case TExitQuestion::Busy:
            return fLangText(QStringLiteral("更新尚未完成:仪表的程序将不完整.停止并退出吗?"),
                             QStringLiteral("The update is not finished: the meter's program "
                                            "would be left incomplete. Stop it and exit?"),
                             QStringLiteral("La mise à jour n'est pas terminée: le programme "
                                            "de l'appareil resterait incomplet. L'arrêter et "
                                            "quitter?"));
        case TExitQuestion::Confirming:
            return fConfirmingText(true);
        case TExitQuestion::KnownIncomplete:
            return fLangText(QStringLiteral("仪表没有完整的程序:它被擦除后没有完成编程.仍要退出"
                                            "更新模式吗?"),
                             QStringLiteral("The meter has no complete program: it was erased "
                                            "and its programming did not finish. Leave update "
                                            "mode anyway?"),
                             QStringLiteral("L'appareil n'a pas de programme complet: il a été "
                                            "effacé et sa programmation ne s'est pas "
                                            "terminée. Quitter quand même le mode de mise à "
                                            "jour?"));
        case TExitQuestion::MaybeIncomplete:
            return fLangText(QStringLiteral("仪表的程序可能不完整:更新没有确认地完成.仍要退出更新"
                                            "模式吗?"),
                             QStringLiteral("The meter's program may be incomplete: the update "
                                            "did not finish for sure. Leave update mode "
                                            "anyway?"),
                             QStringLiteral("Le programme de l'appareil est peut-être "
                                            "incomplet: la mise à jour ne s'est pas terminée "
                                            "avec certitude. Quitter quand même le mode de "
                                            "mise à jour?"));
    }
    // None asks nothing and gives an empty text.
    return QString();
}

void TFormZOR8OnlineUpdate::reject() {
    // The question is modal: the update goes on while it is open (a confirmation ends, a late
    // refusal comes). An answer holds for the state it was asked about; a new one is asked.
    std::optional<TExitQuestion> answered;
    // A meter that is gone asks nothing. Example: Busy is answered Yes, the run then ends with the
    // program known incomplete, so KnownIncomplete is asked next; seeing the question just
    // answered again ends the loop.
    while (!IsMeterGone()) {
        const TExitQuestion question = fExitQuestion();
        if (question == TExitQuestion::None || question == answered) break;
        if (!Prompter().Question(this, windowTitle(), fExitQuestionText(question),
                                 TPromptButtons::YesNo))
            return;
        answered = question;
    }
    // Reached when nothing is to be asked, when the same question was just answered, or when the
    // meter is gone.
    TMeterDialog::reject();
}

QString TFormZOR8OnlineUpdate::fClosingNotice() const {
    // Only a dialog closed because the meter went away gets a notice, built from GoneReason().
    if (!IsMeterGone()) return QString();
    QString text = fLangText(QStringLiteral("在线更新窗口已关闭:%1"),
                             QStringLiteral("The online update window was closed: %1"),
                             QStringLiteral("La fenêtre de mise à jour en ligne a été fermée: %1"))
                       .arg(GoneReason());
    if (FChain->ProgramIncomplete())
        text += QLatin1Char(' ') +
                fLangText(QStringLiteral("仪表的程序可能不完整:请重新连接仪表,打开在线更新,"
                                         "用AUTO重新擦除并写入程序."),
                          QStringLiteral("The meter's program may be incomplete: connect the "
                                         "meter again, open the online update and write the "
                                         "program again with AUTO."),
                          QStringLiteral("Le programme de l'appareil est peut-être incomplet: "
                                         "reconnectez l'appareil, ouvrez la mise à jour en ligne "
                                         "et écrivez de nouveau le programme avec AUTO."));
    return text;
}

void TFormZOR8OnlineUpdate::OnClosing() {
    pShowDebugMsg(clr::Blue, kTagForm, QStringLiteral("退出在线更新界面."));
    // Sent without waiting for an answer while the dialog closes; the exit texts above promise the
    // meter is told to leave update mode.
    pSendUnanswered(TZOR8UpdateChain::fExitRequest());
}
