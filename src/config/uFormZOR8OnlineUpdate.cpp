/*
 * Loads a firmware file and drives a TZOR8UpdateChain through its enter, erase and program stages
 * for one meter, showing progress on a bar and a timestamped, coloured log. The constructor builds
 * the controls and routes the chain's Detail, Progress and Finished signals to pDetail,
 * pShowProgress and pOnChainEnded. pSetMeterControl puts the meter into update mode. A file picked
 * with the "..." button is checked whole by fLoadFirmwareFile and handed to the chain. Two flags
 * shape the buttons: FErased (PROGR only after a finished manual erase) and FOpenFileLocked (no
 * new file once AUTO or PROGR has started).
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

#include "uAppDataDef.h"
#include "uCommonFunc.h"
#include "uPrompter.h"
#include "uPublic.h"

namespace {

// Tag for the debug messages about the window itself; kTagReply below becomes FTag.
const QString kTagForm = QStringLiteral("OnlineUpdate.FormClose");
const QString kTagReply = QStringLiteral("OnlineUpdate.OnFormCmdHandleEvent");

// Text for the host's prompt: language 2 gives English, 3 French, and any other value Chinese.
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

// FChain is made in the initializer list, so the signal connections below and pUpdateButtons can
// use it. With no file loaded yet, pUpdateButtons leaves AUTO, ERASE and PROGR disabled.
TFormZOR8OnlineUpdate::TFormZOR8OnlineUpdate(QWidget* AParent, const TMeterControl& AMeterControl,
                                             TReplyChannel* AChannel)
    : TMeterDialog(AParent, AMeterControl, AChannel), FChain(new TZOR8UpdateChain(this)) {
    setObjectName(QStringLiteral("FormZOR8OnlineUpdate"));
    FTag = kTagReply;
    pBuild();
    pSetCaptions();
    pAddChain(FChain);
    connect(FChain, &TZOR8UpdateChain::Detail, this, &TFormZOR8OnlineUpdate::pDetail);
    connect(FChain, &TRequestChain::Progress, this, &TFormZOR8OnlineUpdate::pShowProgress);
    connect(FChain, &TRequestChain::Finished, this, &TFormZOR8OnlineUpdate::pOnChainEnded);
    pUpdateButtons();
}

// Every button gets autoDefault off, so the Enter key does not press AUTO, ERASE or PROGR by
// accident. Exit is wired to reject, so closing from the button goes through the same question as
// the close box.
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
    // Range 0..1 instead of 0..0, because QProgressBar shows a busy indicator when minimum and
    // maximum are equal. The same reason lies behind std::max(Total, 1) further down.
    sProgressBar->setRange(0, 1);
    sProgressBar->setValue(0);
    ul->addWidget(sProgressBar);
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

// The erase gets its own timeout, stored in the chain. The ordinary timeout and resend count go to
// the base dialog.
void TFormZOR8OnlineUpdate::pSetTimeouts(int ATimeoutMs, int AMaxResends, int AEraseTimeoutMs) {
    TMeterDialog::pSetTimeouts(ATimeoutMs, AMaxResends);
    FChain->FEraseTimeoutMs = AEraseTimeoutMs;
}

// Tells the host's prompt line which mode is active, then starts the chain's enter stage.
void TFormZOR8OnlineUpdate::pSetMeterControl() {
    if (FOnShowPrompt) FOnShowPrompt(PromptText(gSystemRunData.LanguageID));
    pShowDebugMsg(clr::Blue, kTagForm, QStringLiteral("进入在线更新界面."));
    FChain->Enter();
    pUpdateButtons();
}

// A send button needs a loaded, non-empty file and an idle chain. The open-file button stays
// disabled after AUTO or PROGR has started.
void TFormZOR8OnlineUpdate::pUpdateButtons() {
    const bool busy = FChain->IsRunning();
    const bool canSend = !FChain->File().fIsEmpty() && !busy;
    FBtnAuto->setEnabled(canSend);
    FBtnErase->setEnabled(canSend);
    FBtnProgR->setEnabled(canSend && FErased);
    FBtnOpenFile->setEnabled(!busy && !FOpenFileLocked);
    // Exit always works: while the meter is erased or programmed it asks first.
    FBtnExit->setEnabled(true);
}

// The text is HTML-escaped before it goes into the span, so a '<' in a reply cannot break the log.
// The colour is the low 24 bits of AColor written as six zero-padded hex digits; for example 0xFF
// gives "#0000ff".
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

// The dialog starts in the current directory and is filtered by the meter's application file
// format. Cancelling returns an empty path, which keeps the file already loaded.
void TFormZOR8OnlineUpdate::OnBtnOpenFileClick() {
    const QString path =
        Prompter().OpenFile(this, gComponentTitleName.OnlineFormgbSelectFile, QDir::currentPath(),
                            fFirmwareFilter(FMeterControl.MeterOriginalInfo.AppFileFormat));
    if (!path.isEmpty()) pLoadFile(path);
}

// The path is shown even when the file is refused. Any new file, good or bad, clears FErased, so
// an erase done for an earlier file never opens PROGR.
bool TFormZOR8OnlineUpdate::pLoadFile(const QString& APath) {
    FEditFilePath->setText(QDir::toNativeSeparators(APath));
    TFirmwareFile file;
    TFirmwareError error;
    const bool ok =
        fLoadFirmwareFile(APath, FMeterControl.MeterOriginalInfo.AppFileFormat, file, error);
    const bool bin = file.Kind == TFirmwareKind::Binary;
    pDetail(clr::Black,
            QStringLiteral("Loading %1 file \"%2\"...")
                .arg(bin ? QStringLiteral("bin") : QString::fromLatin1(FirmwareKindName(file.Kind)),
                     APath));
    FErased = false;
    if (!ok) {
        // On a refused file the chain gets an empty file, so fIsEmpty disables every send button.
        FChain->SetFile(TFirmwareFile{});
        const QString text = QStringLiteral("The file %1 is not sent: %2.")
                                 .arg(QFileInfo(APath).fileName(), error.fText());
        pDetail(clr::Red, text);
        pShowDebugMsg(clr::Red, kTagForm, text);
        pSetStatus(text, true);
        pUpdateButtons();
        return false;
    }
    // The sizes are read from file before std::move hands it to the chain; after the move, file
    // must not be used. The bar's maximum is the chain's Total, at least 1, shown as lines or
    // bytes by the file's kind.
    pDetail(clr::Black, bin ? QStringLiteral("Load %1 bytes.").arg(file.Bytes.size())
                            : QStringLiteral("Load %1 lines.").arg(file.Lines.size()));
    pSetStatus(QString());
    FChain->SetFile(std::move(file));
    sProgressBar->setRange(0, std::max(FChain->Total(), 1));
    sProgressBar->setValue(0);
    sProgressBar->setFormat(bin ? QStringLiteral("%v / %m bytes")
                                : QStringLiteral("%v / %m lines"));
    pUpdateButtons();
    return true;
}

// If the chain refuses to start (Erase returns false), nothing changes: the file stays selectable
// and the status is kept.
void TFormZOR8OnlineUpdate::OnBtnAutoClick() {
    if (FChain->File().fIsEmpty()) return;
    if (!FChain->Erase(true)) return;
    FOpenFileLocked = true;
    pSetStatus(QString());
    pUpdateButtons();
}

void TFormZOR8OnlineUpdate::OnBtnEraseClick() {
    if (FChain->File().fIsEmpty()) return;
    // Cleared before starting, so PROGR stays disabled until this erase ends with Done in
    // pOnChainEnded.
    FErased = false;
    if (!FChain->Erase(false)) return;
    pSetStatus(QString());
    pUpdateButtons();
}

void TFormZOR8OnlineUpdate::OnBtnProgRClick() {
    if (FChain->File().fIsEmpty()) return;
    if (!FChain->Program()) return;
    FOpenFileLocked = true;
    pSetStatus(QString());
    pUpdateButtons();
}

// Only the programming and end stages move the bar; progress signals from entering or erasing
// leave it as it is.
void TFormZOR8OnlineUpdate::pShowProgress() {
    if (FChain->Stage() != TZOR8UpdateChain::TStage::Program &&
        FChain->Stage() != TZOR8UpdateChain::TStage::End)
        return;
    sProgressBar->setRange(0, std::max(FChain->Total(), 1));
    sProgressBar->setValue(FChain->Done());
}

// States other than Done and Failed only refresh the buttons. After Enter finishes, the status
// line is cleared instead of showing the chain's text.
void TFormZOR8OnlineUpdate::pOnChainEnded(TChainState AState, const QString& AText) {
    const TZOR8UpdateChain::TStage stage = FChain->Stage();
    if (AState == TChainState::Done) {
        // A manual erase opens PROGR; a finished programming closes it again.
        FErased = stage == TZOR8UpdateChain::TStage::Erase;
        if (stage == TZOR8UpdateChain::TStage::Program || stage == TZOR8UpdateChain::TStage::End)
            sProgressBar->setValue(sProgressBar->maximum());
        pSetStatus(stage == TZOR8UpdateChain::TStage::Enter ? QString() : AText);
    } else if (AState == TChainState::Failed) {
        FErased = false;
        // A failure in programming reports where it stopped; for example Done 120 and Total 800
        // give "The programming stopped at 120 of 800: " followed by the chain's text.
        const QString text = stage == TZOR8UpdateChain::TStage::Enter
                                 ? QStringLiteral("The meter did not enter update mode: ") + AText
                             : stage == TZOR8UpdateChain::TStage::Erase
                                 ? QStringLiteral("The erase stopped: ") + AText
                                 : QStringLiteral("The programming stopped at %1 of %2: %3")
                                       .arg(FChain->Done())
                                       .arg(FChain->Total())
                                       .arg(AText);
        pDetail(clr::Red, text);
        pSetStatus(text, true);
    }
    pUpdateButtons();
}

// The user is asked only while a stage past Enter is running and the meter is still there.
// Answering No keeps the dialog open; otherwise the base reject closes it.
void TFormZOR8OnlineUpdate::reject() {
    if (FChain->IsRunning() && !IsMeterGone() &&
        FChain->Stage() != TZOR8UpdateChain::TStage::Enter) {
        const bool leave = Prompter().Question(
            this, windowTitle(),
            QStringLiteral("The update is not finished: the meter's program would be left "
                           "incomplete. Stop it and exit?"),
            TPromptButtons::YesNo);
        if (!leave) return;
    }
    TMeterDialog::reject();
}

// The exit request goes through pSendUnanswered, so closing does not wait for the meter's reply.
void TFormZOR8OnlineUpdate::OnClosing() {
    pShowDebugMsg(clr::Blue, kTagForm, QStringLiteral("退出在线更新界面."));
    pSendUnanswered(TZOR8UpdateChain::fExitRequest());
}
