#include "uFormZOR8Setup.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "uAppDataDef.h"
#include "uCommonFunc.h"
#include "uMeterText.h"
#include "uOneRequestChain.h"
#include "uPublic.h"
#include "uZOR8MeterBLL.h"

namespace {

const QString kReadyPrompt = QStringLiteral("上位机回到就绪模式");

TChainRequest AppStateRequest(uint8_t AState, const QString& APrompt) {
    TChainRequest r;
    r.DataType = PACKET_WRITE;
    r.CmdChar = PUSH_APP_STATE;
    r.AddDataID = AState;
    r.Prompt = APrompt;
    return r;
}

class TSetupCloseWait;

// The setup dialogs of each meter that closed before their conversation with it had ended: a
// new dialog on that meter starts when its entry has gone.
QHash<QString, QPointer<TSetupCloseWait>>& ClosingSetups() {
    // Never destroyed: a wait that outlives main() still finds it when it goes.
    static auto* closing = new QHash<QString, QPointer<TSetupCloseWait>>;
    return *closing;
}

// Outlives the dialog that closed while sets waited for their answers: it keeps feeding those
// chains the meter's frames, each of which ends with its answer or its time-out (announcing what
// the meter acknowledged), then tells the meter that the PC is ready again and waits for that
// answer (or its time-out) too. Until then it is the meter's configuration conversation.
class TSetupCloseWait : public QObject {
public:
    TSetupCloseWait(QObject* AParent, const QString& ACommID, TReplyChannel* AChannel,
                    TChainSendFunc ASend, TShowMsgEvent ADebug, QString ATag, bool ATellReady,
                    TAppStateGate* AGate)
        : QObject(AParent),
          FCommID(ACommID),
          FGate(AGate),
          FDebug(std::move(ADebug)),
          FTag(std::move(ATag)),
          FTellReady(ATellReady),
          FReady(new TOneRequestChain(this)) {
        FReady->SetCommID(FCommID);
        FReady->SetSendFunc(std::move(ASend));
        connect(FReady, &TRequestChain::Line, this,
                [this](uint32_t AColor, const QString& AText) { pDebug(AColor, AText); });
        connect(FReady, &TRequestChain::Finished, this, [this] { pEnd(); });
        if (AChannel)
            FListener =
                AChannel->Join(FCommID, [this](const QString&, const TCmdHandleData& AData) {
                    const std::vector<QPointer<TRequestChain>> chains = FChains;
                    for (const QPointer<TRequestChain>& c : chains)
                        if (c && c->IsRunning()) c->Feed(AData);
                    if (FReady->IsRunning()) FReady->Feed(AData);
                });
        ClosingSetups().insert(FCommID, this);
    }
    ~TSetupCloseWait() override {
        if (ClosingSetups().value(FCommID) == this) ClosingSetups().remove(FCommID);
    }

    // Time-out and resends of the notice that the PC is ready again.
    void pSetTimeouts(int ATimeoutMs, int AMaxResends) {
        FReady->FTimeoutMs = ATimeoutMs;
        FReady->FMaxResends = AMaxResends;
    }

    void pAdd(TRequestChain* AChain) {
        AChain->disconnect();  // nothing of the closed dialog hears it any more
        AChain->setParent(this);
        connect(AChain, &TRequestChain::Line, this,
                [this](uint32_t AColor, const QString& AText) { pDebug(AColor, AText); });
        connect(AChain, &TRequestChain::Finished, this, [this] { pCheckEnd(); });
        FChains.emplace_back(AChain);
    }

    void pCheckEnd() {
        for (const QPointer<TRequestChain>& c : FChains)
            if (c && c->IsRunning()) return;
        if (FEnded) return;
        FEnded = true;
        if (FTellReady) {
            TChainRequest r = AppStateRequest(0, kReadyPrompt);
            r.What = QStringLiteral("the ready state of the host");
            r.Matches = [](const TCmdHandleData& A) { return A.AddDataID == 0; };
            auto start = [this, r] {
                if (!FReady->Start(0, r, QStringLiteral("仪表已知上位机回到就绪模式."))) pEnd();
            };
            if (!FGate) return start();
            // After the notice in flight on the meter, if any; a meter whose gate went (its
            // session closed) is told nothing more.
            connect(FGate, &QObject::destroyed, this, [this] { pEnd(); });
            return FGate->pRun(FReady, start);
        }
        pEnd();
    }

private:
    void pDebug(uint32_t AColor, const QString& AText) {
        if (FDebug) FDebug(AColor, FTag, AText);
    }
    // The conversation is over: nothing hears the meter any more.
    void pEnd() {
        FListener.Leave();
        deleteLater();
    }

    QString FCommID;
    QPointer<TAppStateGate> FGate;
    TShowMsgEvent FDebug;
    QString FTag;
    bool FTellReady;
    bool FEnded = false;
    TOneRequestChain* FReady;
    TReplyListener FListener;
    std::vector<QPointer<TRequestChain>> FChains;
};

QString WaitingText() {
    return fLangText(
        QStringLiteral(
            "正在等待仪表回答上一个设置对话框的写入;回答(或超时)后按仪表那时的配置打开."),
        QStringLiteral("Waiting for the meter to answer the write of the Setup dialog closed "
                       "before; then the settings open as the meter holds them."),
        QStringLiteral("En attente de la réponse de l'appareil à l'écriture de la fenêtre de "
                       "configuration fermée auparavant ; les réglages s'ouvrent ensuite tels "
                       "que l'appareil les tient."));
}

QString NoticeWaitingText() {
    return fLangText(
        QStringLiteral("正在等待仪表回答上一个上位机状态通知;回答(或超时)后按仪表那时的配置打开."),
        QStringLiteral("Waiting for the meter to answer the previous notice of the host's state; "
                       "then the settings open as the meter holds them."),
        QStringLiteral("En attente de la réponse de l'appareil à la notification précédente de "
                       "l'état de l'hôte ; les réglages s'ouvrent ensuite tels que l'appareil "
                       "les tient."));
}

}  // namespace

TFormZOR8Setup::TFormZOR8Setup(QWidget* AParent, const TMeterControl& AMeterControl,
                               TReplyChannel* AChannel)
    : TMeterDialog(AParent, AMeterControl, AChannel) {
    setObjectName(QStringLiteral("FormZOR8Setup"));
    FTag = QStringLiteral("FrameConfig.OnFormCmdHandleEvent");
    FReplyChannel =
        AChannel ? AChannel : (gZOR8MeterBLL ? &gZOR8MeterBLL->ReplyChannel() : nullptr);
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
    pOwnChain(FrameConfig1->Chain());
    pOwnChain(FrameConfig1->TempletChain());
    FAnnounce = new TOneRequestChain(this);
    pOwnChain(FAnnounce);
    FrameConfig1->pAddWriteLock(FAnnounce);
    SetSendFunc(fCommHandleSender());
    resize(820, 640);
}

void TFormZOR8Setup::pOwnChain(TRequestChain* AChain) {
    FOwnChains.emplace_back(AChain);
    connect(AChain, &TRequestChain::Line, this,
            [this](uint32_t AColor, const QString& AText) { pShowDebugMsg(AColor, FTag, AText); });
}

void TFormZOR8Setup::pSetFrameLayer(TCommHandle* AHandle) {
    SetSendFunc(fCommHandleSender(AHandle));
}

void TFormZOR8Setup::SetSendFunc(TChainSendFunc AFunc) {
    FSend = AFunc;
    pSetSendFunc(AFunc);
    FAnnounce->SetSendFunc(AFunc);
    FrameConfig1->SetSendFunc(std::move(AFunc));
}

void TFormZOR8Setup::pSetTimeouts(int ATimeoutMs, int AMaxResends) {
    TMeterDialog::pSetTimeouts(ATimeoutMs, AMaxResends);
    for (const QPointer<TRequestChain>& c : FOwnChains) {
        if (!c) continue;
        c->FTimeoutMs = ATimeoutMs;
        c->FMaxResends = AMaxResends;
    }
}

void TFormZOR8Setup::pInit() {
    FrameConfig1->SetHostType(SETUP_HOST_ZORLAB);
}

void TFormZOR8Setup::pSetMeterControl(const TMeterControl& AMeterControl) {
    FMeterControl = AMeterControl;
    // One configuration conversation per meter: a dialog closed before its last set was
    // answered is still talking to the meter. This one starts when that has ended, from the
    // record as the answer left it.
    if (TSetupCloseWait* previous = ClosingSetups().value(CommID())) {
        // The pages show what the program holds now, held until they open afresh.
        FrameConfig1->pInit();
        FrameConfig1->pSetMeterControl(FMeterControl);
        FrameConfig1->pSetHeld(true);
        pSetStatus(WaitingText());
        connect(previous, &QObject::destroyed, this, [this] {
            if (IsMeterGone() || FClosed) return;
            TMeterControl now;
            if (FCurrentRecord && FCurrentRecord(now)) FMeterControl = now;
            pSetStatus(QString());
            FrameConfig1->pSetHeld(false);
            pOpenInTurn();
        });
        return;
    }
    pOpenInTurn();
}

void TFormZOR8Setup::pOpenInTurn() {
    if (!FGate) return pOpen();
    // One notice of the host's state at a time on the meter: while another one (the first
    // check's) waits for its answer, the pages show what the program holds, held.
    const bool waits = !FGate->IsFree();
    if (waits) {
        FrameConfig1->pInit();
        FrameConfig1->pSetMeterControl(FMeterControl);
        FrameConfig1->pSetHeld(true);
        pSetStatus(NoticeWaitingText());
    }
    FGate->pRun(FAnnounce, [this, waits] {
        if (IsMeterGone() || FClosed) return;
        if (waits) {
            TMeterControl now;
            if (FCurrentRecord && FCurrentRecord(now)) FMeterControl = now;
            pSetStatus(QString());
            FrameConfig1->pSetHeld(false);
        }
        pOpen();
    });
}

void TFormZOR8Setup::pOpen() {
    try {
        FrameConfig1->pInit();
        FrameConfig1->pSetMeterControl(FMeterControl);
        FrameConfig1->SetCompanyName(
            MeterTextToString(FMeterControl.ZOR8MeterCurrentState.OrgName));
        FrameConfig1->pGetSpaceOfHD();
        TChainRequest r = AppStateRequest(1, QStringLiteral("上位机在配置操作模式"));
        r.What = QStringLiteral("the configuring state of the host");
        // The meter echoes the state: a late answer to the page's own notice is not this one.
        r.Matches = [](const TCmdHandleData& A) { return A.AddDataID == 1; };
        FAnnounce->SetCommID(CommID());
        FAnnounced = FAnnounce->Start(0, r, QStringLiteral("仪表已知上位机在配置操作模式."));
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, QStringLiteral("FormZOR8Setup.pSetMeterControl"),
                      QStringLiteral("e.msg=") + ExceptionText(e));
    }
}

void TFormZOR8Setup::OnMeterFrame(const TCmdHandleData& AData) {
    const std::vector<QPointer<TRequestChain>> chains = FOwnChains;
    for (const QPointer<TRequestChain>& c : chains)
        if (c && c->IsRunning()) c->Feed(AData);
    FrameConfig1->pCmdHandleEvent(AData);
    // The frame may have brought a block into the meter's record (a push, an acknowledgement).
    FrameConfig1->pMeterChanged();
}

QString TFormZOR8Setup::fCutShortText(TWriteStop AWhy) const {
    QStringList texts;
    TSetupWriteChain* setup = FrameConfig1->Chain();
    if (setup->IsRunning()) {
        TWriteReport r = setup->fReportStoppedNow(AWhy);
        r.Notes = FrameConfig1->fWriteReport().Notes;
        texts << fWriteReportText(r);
    }
    TSensorLibWriteChain* templet = FrameConfig1->TempletChain();
    if (templet->IsRunning()) texts << fWriteReportText(templet->fReportStoppedNow(AWhy));
    return texts.join(QLatin1Char(' '));
}

void TFormZOR8Setup::pHandOverInFlight() {
    std::vector<TRequestChain*> waiting;
    for (const QPointer<TRequestChain>& c : FOwnChains)
        if (c && c->IsRunning()) waiting.push_back(c);
    if (waiting.empty()) {
        // Nothing waits for the meter: the conversation ends with the answer to the ready
        // notice, which a dialog opened meanwhile on this meter awaits.
        if (!FAnnounced) return;
        auto* wait = new TSetupCloseWait(parentWidget(), CommID(), FReplyChannel, FSend,
                                         FOnShowDebugMsg, FTag, true, FGate);
        wait->pSetTimeouts(FAnnounce->FTimeoutMs, FAnnounce->FMaxResends);
        wait->pCheckEnd();
        return;
    }
    // What the meter accepts from now on still reaches its record (the chains tell it); nothing
    // goes to the pages, which go with the dialog.
    const QString id = CommID();
    TSetupWriteChain* setup = FrameConfig1->Chain();
    setup->FOnAccepted = nullptr;
    setup->pStopAfterInFlight();
    TSensorLibWriteChain* templet = FrameConfig1->TempletChain();
    templet->FOnLibWritten = nullptr;
    templet->FOnCalParamsWritten = nullptr;
    templet->FOnTempletsWritten = nullptr;
    templet->pStopAfterInFlight();
    // The notice of the ready state goes as the dialog's own requests did; a repeat is harmless.
    const int readyResends = FAnnounce->FMaxResends;
    FAnnounce->FMaxResends = FAnnounce->ResendCount();
    auto* wait = new TSetupCloseWait(parentWidget(), id, FReplyChannel, FSend, FOnShowDebugMsg,
                                     FTag, FAnnounced, FGate);
    wait->pSetTimeouts(FAnnounce->FTimeoutMs, readyResends);
    for (TRequestChain* c : waiting) wait->pAdd(c);
    wait->pCheckEnd();
}

void TFormZOR8Setup::OnClosing() {
    FClosed = true;
    gSystemRunData.PromptInfo.clear();
    const TWriteStop why = IsMeterGone() ? TWriteStop::MeterGone : TWriteStop::Closed;
    const QString cutShort = fCutShortText(why);
    if (!cutShort.isEmpty()) {
        pShowDebugMsg(clr::Red, FTag, cutShort);
        pSetStatus(IsMeterGone() ? GoneReason() + QLatin1Char('\n') + cutShort : cutShort, true);
    }
    FrameConfig1->pExit();
    if (IsMeterGone()) {
        // A meter that went away is told nothing, and nothing more is awaited from it.
        FrameConfig1->Chain()->pCancelWith(TWriteStop::MeterGone, GoneReason());
        FrameConfig1->TempletChain()->pCancelWith(TWriteStop::MeterGone, GoneReason());
        FAnnounce->Cancel(GoneReason());
        return;
    }
    pHandOverInFlight();
}
