/*
 * Hosts the calibration frame in a dialog. The constructor builds the frame, a status line and an
 * exit button, joins the frame's request chain to the dialog, and routes the frame's debug,
 * prompt, status and new-password callbacks to the dialog. pInit must then run to initialise the
 * frame and hand it the dialog's meter record. Closing sends one parameter-init write without
 * waiting for a reply.
 */
#include "uFormZOR8Calibration.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "uAppDataDef.h"
#include "uFormZOR8ModifyPassword.h"
#include "uPrompter.h"
#include "uProtocolDef.h"

namespace {
const QString kTagReply = QStringLiteral("FrameCalibration.OnFormCmdHandleEvent");
}  // namespace

TFormZOR8Calibration::TFormZOR8Calibration(QWidget* AParent, const TMeterControl& AMeterControl,
                                           TReplyChannel* AChannel)
    : TMeterDialog(AParent, AMeterControl, AChannel),
      FFrame(new TFrameZOR8Calibration(this)),
      FChannel(AChannel) {
    setObjectName(QStringLiteral("FormZOR8Calibration"));
    FTag = kTagReply;
    setWindowTitle(gComponentTitleName.CalFormCaption);
    auto* root = new QVBoxLayout(this);
    root->addWidget(FFrame, 1);
    root->addWidget(StatusLabel());
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    FBtnExit = new QPushButton(gComponentTitleName.bExit, this);
    FBtnExit->setObjectName(QStringLiteral("BtnExit"));
    // With autoDefault off, Enter in the frame's fields does not press the exit button and close
    // the dialog.
    FBtnExit->setAutoDefault(false);
    bottom->addWidget(FBtnExit);
    root->addLayout(bottom);
    connect(FBtnExit, &QPushButton::clicked, this, &TFormZOR8Calibration::accept);

    pAddChain(FFrame->Chain());
    FFrame->FOnShowDebugMsg = [this](TColor AColor, const QString& ATag, const QString& AText) {
        pShowDebugMsg(AColor, ATag, AText);
    };
    FFrame->FShowPromptEvent = [this](const QString& AText) {
        // The prompt goes on only when the dialog has a prompt handler set.
        if (FOnShowPrompt) FOnShowPrompt(AText);
    };
    FFrame->FOnStatus = [this](const QString& AText, bool AIsError) {
        pSetStatus(AText, AIsError);
    };
    FFrame->FOnNewPassword = [this] { pOpenModifyPassword(); };
    setMinimumWidth(460);
}

void TFormZOR8Calibration::pInit() {
    FFrame->pInit();
    FFrame->pSetMeterControl(FMeterControl);
}

void TFormZOR8Calibration::pOpenModifyPassword() {
    // The password dialog starts from the frame's record, not from this dialog's copy.
    TFormZOR8ModifyPassword dialog(this, FFrame->MeterControl(), FChannel);
    dialog.FOnShowDebugMsg = FOnShowDebugMsg;
    // The nested dialog sends through this dialog's sending.
    pShareSendingWith(dialog);
    Prompter().ExecModal(&dialog);
    // The page's copy follows what the meter took or, when the dialog asked it, holds; so the
    // change can be made again in the same session.
    FFrame->pSetMeterPassword(dialog.MeterControl().MeterOriginalInfo.MeterPassword);
    // This dialog's record takes the meter's original info back too, so a password dialog opened
    // later starts from the same password.
    FMeterControl.MeterOriginalInfo = dialog.MeterControl().MeterOriginalInfo;
    // When the dialog leaves the meter's state unknown, the frame asks for the identity again.
    if (dialog.IsLeftNotKnown()) FFrame->pAskIdentity();
}

void TFormZOR8Calibration::OnClosing() {
    TChainRequest r;
    r.DataType = PACKET_WRITE;
    r.CmdChar = PARAMETER_INIT;
    r.Prompt = QStringLiteral("提交参数初始化指令.");
    // Sent without waiting for an answer, since the dialog is closing.
    pSendUnanswered(r);
}
