/*
 * Hosts a TFrameConfig inside a meter dialog and forwards the frame's debug and status messages to
 * the dialog. It registers the frame's two chains and an announcement chain, FAnnounce, and the
 * frame's writes are locked behind FAnnounce through pAddWriteLock. pSetMeterControl fills the
 * pages, asks for the free space and starts the announcement (PUSH_APP_STATE 1). OnClosing sends
 * state 0 only when that announcement was started. Incoming meter frames go straight to the frame.
 */
#include "uFormZOR8Setup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "uAppDataDef.h"
#include "uCommonFunc.h"
#include "uMeterText.h"
#include "uOneRequestChain.h"
#include "uPublic.h"

// SetSendFunc comes after FAnnounce is created because it passes the sender on to it. Until
// pSetFrameLayer is called, the default fCommHandleSender() is used.
TFormZOR8Setup::TFormZOR8Setup(QWidget* AParent, const TMeterControl& AMeterControl,
                               TReplyChannel* AChannel)
    : TMeterDialog(AParent, AMeterControl, AChannel) {
    setObjectName(QStringLiteral("FormZOR8Setup"));
    FTag = QStringLiteral("FrameConfig.OnFormCmdHandleEvent");
    FrameConfig1 = new TFrameConfig(this);
    FBtnExit = new QPushButton(gComponentTitleName.bExit, this);
    FBtnExit->setObjectName(QStringLiteral("BtnExit"));
    FBtnExit->setAutoDefault(false);
    FBtnExit->setMinimumWidth(96);
    auto* root = new QVBoxLayout(this);
    root->addWidget(FrameConfig1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(StatusLabel(), 1);
    bottom->addWidget(FBtnExit, 0, Qt::AlignRight | Qt::AlignBottom);
    root->addLayout(bottom);
    setWindowTitle(gComponentTitleName.SetupFormTitle);
    connect(FBtnExit, &QPushButton::clicked, this, &TFormZOR8Setup::reject);

    FrameConfig1->FOnShowDebugMsg = [this](TColor C, const QString& T, const QString& X) {
        pShowDebugMsg(C, T, X);
    };
    FrameConfig1->FOnStatus = [this](const QString& AText, bool AIsError) {
        pSetStatus(AText, AIsError);
    };
    pAddChain(FrameConfig1->Chain());
    pAddChain(FrameConfig1->TempletChain());
    FAnnounce = new TOneRequestChain(this);
    pAddChain(FAnnounce);
    FrameConfig1->pAddWriteLock(FAnnounce);
    SetSendFunc(fCommHandleSender());
    resize(820, 640);
}

void TFormZOR8Setup::pSetFrameLayer(TCommHandle* AHandle) {
    SetSendFunc(fCommHandleSender(AHandle));
}

// FSend and FAnnounce get copies, and the frame gets AFunc last because it is moved into it there.
void TFormZOR8Setup::SetSendFunc(TChainSendFunc AFunc) {
    FSend = AFunc;
    FAnnounce->SetSendFunc(AFunc);
    FrameConfig1->SetSendFunc(std::move(AFunc));
}

void TFormZOR8Setup::pInit() {
    FrameConfig1->SetHostType(SETUP_HOST_ZORLAB);
}

// An exception anywhere in the setup is logged, not passed on, so the dialog still opens. If it is
// thrown before Start, FAnnounced keeps its earlier value, and no state 0 is sent on close unless
// an announcement was started.
void TFormZOR8Setup::pSetMeterControl(const TMeterControl& AMeterControl) {
    FMeterControl = AMeterControl;
    try {
        FrameConfig1->pInit();
        FrameConfig1->pSetMeterControl(FMeterControl);
        FrameConfig1->SetCompanyName(
            MeterTextToString(FMeterControl.ZOR8MeterCurrentState.OrgName));
        FrameConfig1->pGetSpaceOfHD();
        TChainRequest r;
        r.DataType = PACKET_WRITE;
        r.CmdChar = PUSH_APP_STATE;
        r.AddDataID = 1;
        r.Prompt = QStringLiteral("上位机在配置操作模式");
        r.What = QStringLiteral("the configuring state of the host");
        FAnnounce->SetCommID(CommID());
        FAnnounced = FAnnounce->Start(0, r, QStringLiteral("仪表已知上位机在配置操作模式."));
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, QStringLiteral("FormZOR8Setup.pSetMeterControl"),
                      QStringLiteral("e.msg=") + ExceptionText(e));
    }
}

// A direct send without a chain, so nothing waits for the meter's answer. It is skipped when no
// sender has been set.
void TFormZOR8Setup::pSendAppState(uint8_t AState, const QString& APrompt) {
    if (!FSend) return;
    TChainRequest r;
    r.DataType = PACKET_WRITE;
    r.CmdChar = PUSH_APP_STATE;
    r.AddDataID = AState;
    r.Prompt = APrompt;
    FSend(CommID(), r);
}

// Every meter frame goes to the frame, which matches it to its own chains.
void TFormZOR8Setup::OnMeterFrame(const TCmdHandleData& AData) {
    FrameConfig1->pCmdHandleEvent(AData);
}

// The prompt text is cleared and the frame closed before the ready state is sent.
void TFormZOR8Setup::OnClosing() {
    gSystemRunData.PromptInfo.clear();
    FrameConfig1->pExit();
    // A meter that went away is told nothing.
    if (FAnnounced && !IsMeterGone()) pSendAppState(0, QStringLiteral("上位机回到就绪模式"));
}
