/*
 * Builds the setup dialog's tab widget of per-meter pages, wires their callbacks so tables edited
 * on one page reach the pages that read them, and sends every page's Enter to OnBtnClick.
 * pSetMeterControl loads one meter record into the pages, each step under pGuarded. It then picks
 * the tabs to show from the model and the extended-function flag, and stores the bases that later
 * following compares against. Writes run on FChain and on the templet page's own chain; while any
 * registered chain runs, or the frame is held, the pages refuse writes. Replies the chains do not
 * take arrive in pCmdHandleEvent: free space and organisation name.
 */
#include "uFrameConfig.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "uAppDataDef.h"
#include "uBaseDefFunc.h"
#include "uCommonFunc.h"
#include "uFrameVEXRunConfig.h"
#include "uFrameZOR8Channel.h"
#include "uFrameZORChannel.h"
#include "uFrameZORDisplay.h"
#include "uFrameZORGeneral.h"
#include "uFrameZORRecording.h"
#include "uFrameZORTrigger.h"
#include "uMeterText.h"
#include "uSDFileDef.h"

namespace {

const QString kTagReply = QStringLiteral("FrameConfig.OnFormCmdHandleEvent");
const QString kTagSpace = QStringLiteral("FormZORSetup.OnFormCmdHandleEvent()");
const QString kTagInit = QStringLiteral("FrameConfig.pSetMeterControl");

// Model codes compared in pSetMeterControl, beside METER_MODEL_ZOR8.
constexpr uint8_t kModelZOR4 = 21;
constexpr uint8_t kModelVEX = 51;

}  // namespace

// The templet page is created before pBuild because pBuild puts it in a tab, and because
// TempletChain() reads it when the constructor connects that chain.
TFrameConfig::TFrameConfig(QWidget* AParent)
    : QWidget(AParent), FChain(new TSetupWriteChain(this)) {
    setObjectName(QStringLiteral("FrameConfig1"));
    // Created without a parent; addTab in pBuild gives it one.
    FrameZOR8SensorTempletData1 = new TFrameZOR8SensorTempletData;
    pBuild();
    pConnectPages();
    connect(FChain, &TRequestChain::Finished, this, &TFrameConfig::pOnChainEnded);
    // The templet page's own writes lock the frame's writes as the frame's own do.
    pAddWriteLock(TempletChain());
    connect(TempletChain(), &TRequestChain::Progress, this, &TFrameConfig::pOnTempletChainProgress);
    connect(TempletChain(), &TRequestChain::Finished, this, &TFrameConfig::pOnTempletChainEnded);
}

void TFrameConfig::pBuild() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    pcRunConfig = new QTabWidget(this);
    pcRunConfig->setObjectName(QStringLiteral("pcRunConfig"));
    FrameZORGeneral1 = new TFrameZORGeneral(pcRunConfig);
    // No parent here; adding it to the layout of the wrapper tab in pBuild gives it one.
    FrameZORChannel1 = new TFrameZORChannel;
    FrameZOR8Channel1 = new TFrameZOR8Channel(pcRunConfig);
    FrameZORDisplay1 = new TFrameZORDisplay(pcRunConfig);
    FrameZORRecording1 = new TFrameZORRecording(pcRunConfig);
    FrameZORTrigger1 = new TFrameZORTrigger(pcRunConfig);
    FrameVEXRunConfig1 = new TFrameVEXRunConfig(pcRunConfig);
    // The tabZORChannel tab is this wrapper holding the ZOR channel page and a download button,
    // not FrameZORChannel1 itself.
    auto* zorChannel = new QWidget(pcRunConfig);
    zorChannel->setObjectName(QStringLiteral("TabSheetZORChannel"));
    auto* zorLayout = new QVBoxLayout(zorChannel);
    zorLayout->addWidget(FrameZORChannel1);
    auto* download = new QPushButton(gComponentTitleName.bDownload, zorChannel);
    download->setObjectName(QStringLiteral("BtnDownload"));
    zorLayout->addWidget(download, 0, Qt::AlignRight);
    // The order must match TTab: FTabPages is indexed by it, so tabs[3] is tabZOR8Channels and
    // tabs[7] is tabVEX.
    QWidget* tabs[] = {
        FrameZORGeneral1, FrameZOR8SensorTempletData1, zorChannel,       FrameZOR8Channel1,
        FrameZORDisplay1, FrameZORRecording1,          FrameZORTrigger1, FrameVEXRunConfig1};
    for (QWidget* w : tabs) {
        FTabPages.push_back(w);
        // Tabs start without text; pSetCaptions fills them once the language is known.
        pcRunConfig->addTab(w, QString());
    }
    root->addWidget(pcRunConfig);
    LabelMeterChanged = new QLabel(this);
    LabelMeterChanged->setObjectName(QStringLiteral("LabelMeterChanged"));
    LabelMeterChanged->setWordWrap(true);
    LabelMeterChanged->setTextFormat(Qt::PlainText);
    // Holds the names of conflicting fields (pShowConflicts); hidden while there are none.
    LabelMeterChanged->setStyleSheet(QStringLiteral("color: #a00000;"));
    LabelMeterChanged->hide();
    root->addWidget(LabelMeterChanged);
    // In the setup dialog a recording is always ended on the meter by its own menu.
    FrameZORRecording1->SetManualEndVisible(false);
}

// The six pages that share the TSetupPage calls. The templet and VEX pages are not in it, so every
// loop over fPages leaves them out and handles the templet page by name.
std::vector<TSetupPage*> TFrameConfig::fPages() const {
    return {FrameZORGeneral1, FrameZORChannel1,   FrameZOR8Channel1,
            FrameZORDisplay1, FrameZORRecording1, FrameZORTrigger1};
}

void TFrameConfig::pConnectPages() {
    // Each page's Enter reaches OnBtnClick with its button ID, which picks what is written.
    for (TSetupPage* p : fPages()) p->FOnBtnEnterEvent = [this](int32_t AID) { OnBtnClick(AID); };
    TFrameZOR8SensorTempletData* t = FrameZOR8SensorTempletData1;
    // "Save To Meter" writes the whole configuration, as Enter of the channel page does.
    t->OnBtnEnterEvent = [this](int32_t AID) { OnBtnClick(AID); };
    t->OnShowDebugMsg = [this](TColor C, const QString& T, const QString& X) {
        pShowDebugMsg(C, T, X);
    };
    // The trigger's over-limit defaults come from channel 1 as the channel page holds it now.
    FrameZORTrigger1->FChannelOne = [this] {
        // Read at call time, so the trigger page sees channel 1 as the user has it now, unsaved
        // edits included.
        return FrameZOR8Channel1->FrameZOR8ChannelSub[0]->ZOR8ChannelRunConfigData();
    };
    FrameZOR8Channel1->FZOR8ChannelOnly1RunConfigChangeEvent =
        [this](const TZOR8ChannelRunConfigData& AData) { pChannelOneChanged(AData, true); };
    FrameZOR8Channel1->FOnChannelOneFollowed = [this](const TZOR8ChannelRunConfigData& AData) {
        pChannelOneChanged(AData, false);
    };
    pConnectTables();
    pConnectWrites();
}

// AByUser true means the user edited channel 1 and the trigger page updates its data. False means
// channel 1 followed the meter, and the trigger page follows without taking it as an edit.
void TFrameConfig::pChannelOneChanged(const TZOR8ChannelRunConfigData& AData, bool AByUser) {
    if (AByUser)
        FrameZORTrigger1->pUpdateChannelData(AData);
    else
        FrameZORTrigger1->pChannelOneFollowed(AData);
    // The channel page learns whether the trigger row moves with it, which needs both the
    // extended-function block going with a whole write and the trigger page following channel 1.
    FrameZOR8Channel1->pSetTriggerFollows(fExtFuncFollows() &&
                                          FrameZORTrigger1->FollowsChannelOne());
}

// The tables edited on one page reach the pages that read them.
void TFrameConfig::pConnectTables() {
    // The general page's sensor type table reaches both the channel page and the templet page; the
    // first argument is ignored.
    FrameZORGeneral1->FOnSensorTypeModifyEvent = [this](const QString&,
                                                        const TSensorTypeSumData& ATypes) {
        FrameZOR8Channel1->pModifySensorTypeSunData(ATypes);
        FrameZOR8SensorTempletData1->pUpdateSensorType(ATypes);
    };
    TFrameZOR8SensorTempletData* t = FrameZOR8SensorTempletData1;
    t->OnSensorCalParamModifyEvent = [this](const QString&, const TSensorCalParamSum& AParams) {
        FrameZOR8Channel1->OnSensorCalParamModifyEvent(AParams);
    };
    t->OnZOR8SensorTempletModifyEvent = [this](const TZOR8SensorTempletChangedData& AChange) {
        FrameZOR8Channel1->OnZOR8SensorTempletModifyEvent(AChange);
    };
    t->OnZOR8SensorTempletSumDataChangedEvent = [this](const TZOR8ArraySensorTempletSumData& ASet) {
        FrameZOR8Channel1->OnZOR8SensorTempletSumDataChangedEvent(ASet);
    };
    // The channel pages apply templets with the library of the meter as it now stands.
    t->OnSensorModelLibModifyEvent = [this](const QString&, const TSensorModelLibSumData& ALib) {
        FrameZOR8Channel1->OnSensorModelLibModifyEvent(ALib);
    };
}

// The chains tell the meter's record what the meter accepted; the pages follow that record
// (pMeterChanged). Here is only what the dialog does besides.
void TFrameConfig::pConnectWrites() {
    FrameZOR8SensorTempletData1->OnWriteSensorModelLibEvent =
        [this](const QString&, const TSensorModelLibSumData&) { pOnModelLibWritten(); };
    // Called once for each command the meter accepted during a frame write.
    FChain->FOnAccepted = [this](uint8_t ACmd) {
        const TMeterControl& held = fHeld();
        // FRunningPlan.Lib is only dereferenced when the running plan carries a library.
        if (ACmd == METER_SENSOR_LIB_DATA && FRunningPlan.Lib) {
            // The library at the head of a write: the templet page takes what the meter holds.
            FrameZOR8SensorTempletData1->pLibWritten(*FRunningPlan.Lib, held.SensorModelLibSumData);
        } else if (ACmd == COMPANY_NAME) {
            // Decoded from the held record rather than from what was typed, so the general page
            // shows what the meter stored.
            FOrgnizationName = MeterTextToString(held.ZOR8MeterCurrentState.OrgName);
            FrameZORGeneral1->pCompanyNameWritten(FOrgnizationName);  // only now the meter's
        }
    };
}

// Both chains report accepted blocks to the same sink.
void TFrameConfig::SetAcceptedBlocks(IAcceptedBlocks* ASink) {
    FChain->SetAcceptedBlocks(ASink);
    TempletChain()->SetAcceptedBlocks(ASink);
}

void TFrameConfig::pSetCaptions() {
    const TComponentTitleName& t = gComponentTitleName;
    // Indexed by TTab; both channel tabs share one caption, and the VEX tab's text is fixed.
    const QString captions[] = {t.ZORSetup_TabSheetGeneral, t.ZORSetup_TabSheetTemplet,
                                t.ZORSetup_TabSheetChannel, t.ZORSetup_TabSheetChannel,
                                t.ZORSetup_TabSheetDisplay, t.ZORSetup_TabSheetRecording,
                                t.ZORSetup_TabSheetTrigger, QStringLiteral("VEX")};
    for (size_t i = 0; i < FTabPages.size(); ++i) {
        // Kept so a tab that is hidden now can show its caption when pShowTab brings it back.
        FTabCaptions[i] = captions[i];
        const int at = pcRunConfig->indexOf(FTabPages[i]);
        // indexOf gives -1 for a tab not in the widget; then only the stored caption changes.
        if (at >= 0) pcRunConfig->setTabText(at, captions[i]);
    }
}

void TFrameConfig::SetHostType(int AHostType) {
    for (TSetupPage* p : fPages()) p->SetHostType(AHostType);
    FrameZOR8SensorTempletData1->SetHostType(AHostType);
}

void TFrameConfig::SetLanguageID(int ALanguageID) {
    FLanguageID = ALanguageID;
    FrameZORGeneral1->SetLanguageID(ALanguageID);
    FrameZOR8Channel1->SetLanguageID(ALanguageID);
    FrameZOR8SensorTempletData1->SetLanguageID(ALanguageID);
    // The templet page also receives the caption table again, since its labels come from it.
    FrameZOR8SensorTempletData1->SetComponentTitleName(gComponentTitleName);
    FrameZORTrigger1->SetLanguageID(ALanguageID);
}

void TFrameConfig::SetCompanyName(const QString& AName) {
    FOrgnizationName = AName;
    FrameZORGeneral1->SetCompanyName(AName);
}

// FSend keeps a copy for one-off reads and the templet chain gets another; the move into FChain
// must come last, since AFunc is empty after it.
void TFrameConfig::SetSendFunc(TChainSendFunc AFunc) {
    FSend = AFunc;
    TempletChain()->SetSendFunc(AFunc);
    FChain->SetSendFunc(std::move(AFunc));
}

void TFrameConfig::pInit() {
    SetLanguageID(gSystemRunData.LanguageID);
    pSetCaptions();
    FrameZOR8Channel1->pInit();
    FrameZOR8SensorTempletData1->pInit();
}

void TFrameConfig::pShowDebugMsg(TColor AColor, const QString& ATag, const QString& AText) {
    if (FOnShowDebugMsg) FOnShowDebugMsg(AColor, ATag, AText);
}

// Only std::exception is caught, and it is reported in red with the step's name. An exception ends
// the rest of that one lambda but not the steps after it.
void TFrameConfig::pGuarded(const char* AStep, const std::function<void()>& AWork) {
    try {
        AWork();
    } catch (const std::exception& e) {
        pShowDebugMsg(
            clr::Red, kTagInit,
            QString::fromLatin1(AStep) + QStringLiteral("=Error,e.msg=") + ExceptionText(e));
    }
}

void TFrameConfig::pSetMeterControl(const TMeterControl& AMeterControl) {
    FMeter = AMeterControl;
    // Both chains address this meter before any page can start a write.
    FChain->SetCommID(FMeter.CommID);
    TempletChain()->SetCommID(FMeter.CommID);
    const uint8_t model = FMeter.MeterModel;
    const TSetupFacts facts = fSetupFacts(FMeter);
    // Each page takes the block it edits.
    pGuarded("pInit", [&] {
        FrameZORGeneral1->pInit(facts, FMeter.ZOR8MeterCurrentState, FMeter.SensorTypeSumData);
        FrameZORDisplay1->pInit(facts, FMeter.MeterDisplayConfigData);
        FrameZORRecording1->pInit(FMeter.ExtFuncConfigData);
        FrameZORTrigger1->pInit(FMeter.ExtFuncConfigData, FMeter.SensorTypeSumData,
                                FMeter.ZOR8ArrayChannelRunConfigData[0]);
        FrameZOR8SensorTempletData1->pInit();
    });
    // Stays false unless the ZOR8 step reaches the factory flag, so an exception earlier in that
    // step also hides the trigger tab.
    bool trigger = false;
    if (model == METER_MODEL_ZOR8) {
        pGuarded("ZOR8", [&] {
            FrameZOR8SensorTempletData1->pSetMeterControl(FMeter);
            FrameZOR8SensorTempletData1->SetZOR8ArraySensorTempletSumData(
                FMeter.ZOR8ArraySensorTempletData);
            FrameZOR8Channel1->pSetSensorTables(facts, fSetupSensorTables(FMeter));
            FrameZOR8Channel1->pFillNewZOR8RunConfigData(FMeter.ZOR8ArrayChannelRunConfigData);
            trigger = FMeter.ZOR8FactoryData.EM_SupportExtFunction == 1;
            FrameZORTrigger1->pInitEnd();
        });
    } else if (model == kModelZOR4) {
        pGuarded("ZOR4", [&] { FrameZORChannel1->pInit(FMeter); });
    } else if (model == kModelVEX) {
        pGuarded("VEX", [&] { FrameVEXRunConfig1->pInit(FMeter); });
    } else if (model != 50 && model != 52 && model != 53) {
        pShowDebugMsg(clr::Red, kTagInit, QStringLiteral("程序还未添加此仪表的处理."));
    }
    const bool zor8 = model == METER_MODEL_ZOR8;
    pShowTab(tabGeneral, true);
    pShowTab(tabZOR8Channels, zor8);
    pShowTab(tabZORChannel, !zor8);
    // The recording and trigger settings are read only from a meter that has them.
    pShowTab(tabRecording, !zor8 || trigger);
    pShowTab(tabDisplay, true);
    // The VEX tab is hidden for every model here, kModelVEX included.
    pShowTab(tabVEX, false);
    pShowTab(tabTrigger, zor8 && trigger);
    SetCurrentTab(tabGeneral);
    // Comparing against the opened record lets pMeterChanged see whether the program's record
    // differs. If it does, SameShown fails and the pages follow it at once.
    FFollowed = FMeter;
    // Bases for the templet and trigger pages' three-way follow: what their edits stand against.
    FTempletBase = FMeter.ZOR8ArraySensorTempletData;
    FTriggerBase = FMeter.ExtFuncConfigData;
    pMeterChanged();  // the program's record may be newer than the copy the dialog opened with
    pTellShortBlocks();
}

void TFrameConfig::pTellShortBlocks() {
    QStringList notes;
    // One note per block the meter sent short. The notes are joined with spaces and reported as an
    // error only when there is at least one and FOnStatus is set.
    for (const auto& [cmd, sent] : fHeld().ShortBlocks) notes << fShortBlockNote(cmd, sent);
    if (!notes.isEmpty() && FOnStatus) FOnStatus(notes.join(QLatin1Char(' ')), true);
}

void TFrameConfig::pShowTab(TTab ATab, bool AShown) {
    // The page list and stored caption are passed so a tab shown again gets its text back.
    SetPageShown(pcRunConfig, FTabPages, FTabPages[ATab], AShown, FTabCaptions[ATab]);
}

bool TFrameConfig::IsTabShown(TTab ATab) const {
    // Shown means present in the tab widget.
    return pcRunConfig->indexOf(FTabPages[ATab]) >= 0;
}

void TFrameConfig::SetCurrentTab(TTab ATab) {
    // A hidden tab is not selected; the current tab stays.
    if (IsTabShown(ATab)) pcRunConfig->setCurrentWidget(FTabPages[ATab]);
}

TFrameConfig::TTab TFrameConfig::CurrentTab() const {
    for (size_t i = 0; i < FTabPages.size(); ++i)
        if (FTabPages[i] == pcRunConfig->currentWidget()) return TTab(i);
    // Falls back to general when the current widget is none of the pages, for example when no tab
    // is present.
    return tabGeneral;
}

void TFrameConfig::pExit() {
    FrameZORGeneral1->pExit();
    FrameZOR8Channel1->pExit();
    FrameZOR8SensorTempletData1->pExit();
    FrameZORDisplay1->pExit();
    FrameZORTrigger1->pExit();
}

// Held as QPointer, so a deleted chain counts as not running rather than dangling.
void TFrameConfig::pAddWriteLock(TRequestChain* AChain) {
    FWriteLocks.emplace_back(AChain);
    // Every progress and end of the chain re-evaluates the lock for all pages.
    connect(AChain, &TRequestChain::Progress, this, [this] { pSetWriting(IsWriting()); });
    connect(AChain, &TRequestChain::Finished, this, [this] { pSetWriting(IsWriting()); });
}

void TFrameConfig::pSetHeld(bool AHeld) {
    FHeld = AHeld;
    // Held also disables the whole tab widget, not only the writes.
    pcRunConfig->setEnabled(!AHeld);
    pSetWriting(IsWriting());
}

bool TFrameConfig::IsWriting() const {
    // Writing while held, while the frame's chain runs, or while any live registered chain runs.
    return FHeld || FChain->IsRunning() ||
           std::any_of(FWriteLocks.begin(), FWriteLocks.end(),
                       [](const QPointer<TRequestChain>& C) { return C && C->IsRunning(); });
}

void TFrameConfig::pSetWriting(bool AWriting) {
    // The six shared pages lose their write buttons; the templet page is locked separately below.
    for (TSetupPage* p : fPages()) p->SetWriteEnabled(!AWriting);
    // The library dialog writes what it saves at once: not while another write runs. The page
    // itself decides whether it offers "Save To Meter" once the lock is off.
    FrameZOR8SensorTempletData1->SetWriteLocked(AWriting);
}

void TFrameConfig::pSend(uint8_t ADataType, uint8_t ACmd, uint8_t AAdd, const QByteArray& APayload,
                         const QString& APrompt) {
    // Without a send function the request is dropped.
    if (!FSend) return;
    TChainRequest r;
    r.DataType = ADataType;
    r.CmdChar = ACmd;
    r.AddDataID = AAdd;
    r.Payload = APayload;
    r.Prompt = APrompt;
    FSend(FMeter.CommID, r);
}

void TFrameConfig::pGetSpaceOfHD() {
    if (FMeter.MeterModel == METER_MODEL_ZOR8) {
        // The ZOR8 path sends a 17-byte payload, zeros apart from the operation byte; AddDataID 1
        // is what pCmdHandleEvent checks in the reply.
        QByteArray request(17, '\0');
        request[0] = 1;  // operation 1: the free space
        pSend(PACKET_READ, SD_BASE_DATA, 1, request, QStringLiteral("读取SD卡剩余存储空间."));
    } else {
        pSend(PACKET_READ, GET_SPACE_OF_HD, 0, {}, QStringLiteral("读取剩余存储空间"));
    }
}

void TFrameConfig::pCmdHandleEvent(const TCmdHandleData& AData) {
    // Only replies are handled; any other packet type is ignored.
    if (AData.DataType != PACKET_REPLY) return;
    switch (AData.CmdChar) {
        case SD_BASE_DATA: {
            if (AData.AddDataID != 1) return;
            pShowDebugMsg(clr::Purple, kTagSpace, QStringLiteral("获取SD卡剩余空间指令成功."));
            // A block longer than the result struct is dropped; space starts zeroed.
            if (AData.fBlockLength() > sizeof(TSDGetSpaceResult)) return;
            TSDGetSpaceResult space{};
            AData.fCopyTo(space);
            FrameZORGeneral1->SetRemainBytes(space.FreeBytes);
            FrameZORGeneral1->pShowRemainData();
            return;
        }
        case GET_SPACE_OF_HD: {
            pShowDebugMsg(clr::Purple, kTagSpace, QStringLiteral("获取剩余空间指令成功."));
            bool ok = false;
            // The older reply carries the byte count as text, for example "1.5e3" giving 1500.
            const double bytes = AData.fStrValue().trimmed().toDouble(&ok);
            // A count a disk can hold; "nan" and "inf" read as numbers but are none.
            if (!ok || !std::isfinite(bytes) || bytes < 0 || bytes > 9e15) return;
            FrameZORGeneral1->SetRemainBytes(int64_t(bytes));
            FrameZORGeneral1->pShowRemainData();
            // The VEX page also takes the count, but the general page alone redraws it.
            FrameVEXRunConfig1->SetRemainBytes(int64_t(bytes));
            return;
        }
        // A channel configuration reply is only logged here.
        case CHANNEL_RUN_CONFIG_DATA:
            pShowDebugMsg(clr::Purple, kTagReply, QStringLiteral("读取通道配置数据 --> 成功."));
            return;
        case COMPANY_NAME: {
            // What the meter holds now, its bytes as they came (kept here for a frame without
            // the program's record).
            auto& name = FMeter.ZOR8MeterCurrentState.OrgName;
            const QByteArray bytes = AData.fStrBytes();
            // Cleared first so a name shorter than the old one leaves no old bytes behind.
            std::memset(name, 0, sizeof name);
            // At most the array's size is copied; a longer reply is cut to it.
            std::memcpy(name, bytes.constData(), std::min(sizeof name, size_t(bytes.size())));
            // Updates FOrgnizationName and the general page together.
            SetCompanyName(MeterTextToString(name));
            return;
        }
        default:
            return;
    }
}

// Called once the templet page has written a library; the channel page then applies templets with
// the library the templet page now holds.
void TFrameConfig::pOnModelLibWritten() {
    // The pages go on with the page's library: the one the meter holds now, or a newer one that
    // waits to be written.
    FrameZOR8Channel1->OnSensorModelLibModifyEvent(
        FrameZOR8SensorTempletData1->SensorModelLibSumData());
}
