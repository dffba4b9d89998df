#include "uFrameConfig.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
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

constexpr uint8_t kModelZOR4 = 21;
constexpr uint8_t kModelVEX = 51;

// A handler that hands its event on to the frame's handler AEvent, when one is set.
template <class TEvent>
TEvent Forward(const TSetupWriteEvents& AEvents, TEvent TSetupWriteEvents::*AEvent) {
    return [&AEvents, AEvent](const auto&... AArgs) {
        if (AEvents.*AEvent) (AEvents.*AEvent)(AArgs...);
    };
}

}  // namespace

TFrameConfig::TFrameConfig(QWidget* AParent)
    : QWidget(AParent), FChain(new TSetupWriteChain(this)) {
    setObjectName(QStringLiteral("FrameConfig1"));
    FrameZOR8SensorTempletData1 = new TFrameZOR8SensorTempletData;
    pBuild();
    pConnectPages();
    connect(FChain, &TRequestChain::Finished, this, &TFrameConfig::pOnChainEnded);
    // The templet page's own writes lock the frame's writes as the frame's own do.
    pAddWriteLock(TempletChain());
}

void TFrameConfig::pBuild() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    pcRunConfig = new QTabWidget(this);
    pcRunConfig->setObjectName(QStringLiteral("pcRunConfig"));
    FrameZORGeneral1 = new TFrameZORGeneral(pcRunConfig);
    FrameZORChannel1 = new TFrameZORChannel;
    FrameZOR8Channel1 = new TFrameZOR8Channel(pcRunConfig);
    FrameZORDisplay1 = new TFrameZORDisplay(pcRunConfig);
    FrameZORRecording1 = new TFrameZORRecording(pcRunConfig);
    FrameZORTrigger1 = new TFrameZORTrigger(pcRunConfig);
    FrameVEXRunConfig1 = new TFrameVEXRunConfig(pcRunConfig);
    auto* zorChannel = new QWidget(pcRunConfig);
    zorChannel->setObjectName(QStringLiteral("TabSheetZORChannel"));
    auto* zorLayout = new QVBoxLayout(zorChannel);
    zorLayout->addWidget(FrameZORChannel1);
    auto* download = new QPushButton(gComponentTitleName.bDownload, zorChannel);
    download->setObjectName(QStringLiteral("BtnDownload"));
    zorLayout->addWidget(download, 0, Qt::AlignRight);
    QWidget* tabs[] = {
        FrameZORGeneral1, FrameZOR8SensorTempletData1, zorChannel,       FrameZOR8Channel1,
        FrameZORDisplay1, FrameZORRecording1,          FrameZORTrigger1, FrameVEXRunConfig1};
    for (QWidget* w : tabs) {
        FTabPages.push_back(w);
        pcRunConfig->addTab(w, QString());
    }
    root->addWidget(pcRunConfig);
    // In the setup dialog a recording is always ended on the meter by its own menu.
    FrameZORRecording1->SetManualEndVisible(false);
}

std::vector<TSetupPage*> TFrameConfig::fPages() const {
    return {FrameZORGeneral1, FrameZORChannel1,   FrameZOR8Channel1,
            FrameZORDisplay1, FrameZORRecording1, FrameZORTrigger1};
}

void TFrameConfig::pConnectPages() {
    for (TSetupPage* p : fPages()) p->FOnBtnEnterEvent = [this](int32_t AID) { OnBtnClick(AID); };
    FrameZORGeneral1->FOnSensorTypeModifyEvent = [this](const QString&,
                                                        const TSensorTypeSumData& ATypes) {
        FMeterControl.SensorTypeSumData = ATypes;
        FrameZOR8Channel1->pModifySensorTypeSunData(ATypes);
        FrameZOR8SensorTempletData1->pUpdateSensorType(ATypes);
        FSensorTypeIsChanged = true;
    };
    TFrameZOR8SensorTempletData* t = FrameZOR8SensorTempletData1;
    // "Save To Meter" writes the whole configuration, as Enter of the channel page does.
    t->OnBtnEnterEvent = [this](int32_t AID) { OnBtnClick(AID); };
    t->OnShowDebugMsg = [this](TColor C, const QString& T, const QString& X) {
        pShowDebugMsg(C, T, X);
    };
    t->OnSensorCalParamModifyEvent = [this](const QString&, const TSensorCalParamSum& AParams) {
        FMeterControl.SensorCalParamSum = AParams;
        FrameZOR8Channel1->OnSensorCalParamModifyEvent(AParams);
        FSensorCalParamsIsChanged = true;
    };
    t->OnZOR8SensorTempletModifyEvent = [this](const TZOR8SensorTempletChangedData& AChange) {
        FrameZOR8Channel1->OnZOR8SensorTempletModifyEvent(AChange);
    };
    t->OnZOR8SensorTempletSumDataChangedEvent = [this](const TZOR8ArraySensorTempletSumData& ASet) {
        FrameZOR8Channel1->OnZOR8SensorTempletSumDataChangedEvent(ASet);
    };
    // The channel pages apply templets with the library of the meter as it now stands.
    t->OnSensorModelLibModifyEvent = [this](const QString&, const TSensorModelLibSumData& ALib) {
        FMeterControl.SensorModelLibSumData = ALib;
        FrameZOR8Channel1->OnSensorModelLibModifyEvent(ALib);
    };
    t->OnWriteSensorModelLibEvent = [this](const QString& AID, const TSensorModelLibSumData& A) {
        pOnModelLibWritten(AID, A);
    };
    // The trigger's over-limit defaults come from channel 1 as the channel page holds it now.
    FrameZORTrigger1->FChannelOne = [this] {
        return FrameZOR8Channel1->FrameZOR8ChannelSub[0]->ZOR8ChannelRunConfigData();
    };
    // The page writes its parameter sets and templets itself only for a host that does not take
    // "Save To Meter"; what the meter acknowledged is handed on all the same.
    using E = TSetupWriteEvents;
    t->OnWriteSensorCalParamModifyEvent = Forward(FEvents, &E::FOnWriteSensorCalParamModifyEvent);
    t->OnWriteZOR8ArraySensorTempletDataEvent =
        Forward(FEvents, &E::FOnWriteZOR8ArraySensorTempletDataEvent);
    FrameZOR8Channel1->FZOR8ChannelOnly1RunConfigChangeEvent =
        [this](const TZOR8ChannelRunConfigData& AData) {
            FrameZORTrigger1->pUpdateChannelData(AData);
        };

    TSetupWriteEvents& e = FChain->FEvents;
    // The library at the head of a write: the templet page takes what the meter now holds.
    e.FOnWriteSensorModelLibEvent = [this](const QString&, const TSensorModelLibSumData& AHeld) {
        if (FRunningPlan.Lib) FrameZOR8SensorTempletData1->pLibWritten(*FRunningPlan.Lib, AHeld);
    };
    e.FOnWriteMeterIDDataEvent = [this](const QString& AID, const QString& AName) {
        FOrgnizationName = AName;  // only now is it the meter's
        FrameZORGeneral1->pCompanyNameWritten(AName);
        if (FEvents.FOnWriteMeterIDDataEvent) FEvents.FOnWriteMeterIDDataEvent(AID, AName);
    };
    e.FOnWriteSampleRateDataEvent = Forward(FEvents, &E::FOnWriteSampleRateDataEvent);
    e.FOnWriteSensorTypeSumDataEvent = Forward(FEvents, &E::FOnWriteSensorTypeSumDataEvent);
    e.FOnWriteSensorCalParamModifyEvent = Forward(FEvents, &E::FOnWriteSensorCalParamModifyEvent);
    e.FOnWriteZOR8ArraySensorTempletDataEvent =
        Forward(FEvents, &E::FOnWriteZOR8ArraySensorTempletDataEvent);
    e.FOnWriteZOR8ArrayChannelRunConfigDataEvent =
        Forward(FEvents, &E::FOnWriteZOR8ArrayChannelRunConfigDataEvent);
    e.FOnWriteExtFuncConfigDataEvent = Forward(FEvents, &E::FOnWriteExtFuncConfigDataEvent);
    e.FOnWriteMeterDisplayConfigDataEvent =
        Forward(FEvents, &E::FOnWriteMeterDisplayConfigDataEvent);
}

void TFrameConfig::pSetCaptions() {
    const TComponentTitleName& t = gComponentTitleName;
    const QString captions[] = {t.ZORSetup_TabSheetGeneral, t.ZORSetup_TabSheetTemplet,
                                t.ZORSetup_TabSheetChannel, t.ZORSetup_TabSheetChannel,
                                t.ZORSetup_TabSheetDisplay, t.ZORSetup_TabSheetRecording,
                                t.ZORSetup_TabSheetTrigger, QStringLiteral("VEX")};
    for (size_t i = 0; i < FTabPages.size(); ++i) {
        FTabCaptions[i] = captions[i];
        const int at = pcRunConfig->indexOf(FTabPages[i]);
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
    FrameZOR8SensorTempletData1->SetComponentTitleName(gComponentTitleName);
    FrameZORTrigger1->SetLanguageID(ALanguageID);
}

void TFrameConfig::SetCompanyName(const QString& AName) {
    FOrgnizationName = AName;
    FrameZORGeneral1->SetCompanyName(AName);
}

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
    FMeterControl = AMeterControl;
    FChain->SetCommID(FMeterControl.CommID);
    TempletChain()->SetCommID(FMeterControl.CommID);
    const uint8_t model = FMeterControl.MeterModel;
    pGuarded("pInit", [&] {
        FrameZORGeneral1->pInit(FMeterControl);
        FrameZORDisplay1->pInit(FMeterControl);
        FrameZORRecording1->pInit(FMeterControl);
        FrameZORTrigger1->pInit(FMeterControl);
        FrameZOR8SensorTempletData1->pInit();
    });
    bool trigger = false;
    if (model == METER_MODEL_ZOR8) {
        pGuarded("ZOR8", [&] {
            NormalizeSensorTempletSum(FMeterControl.ZOR8ArraySensorTempletData);
            FrameZOR8SensorTempletData1->pSetMeterControl(FMeterControl);
            FrameZOR8SensorTempletData1->SetZOR8ArraySensorTempletSumData(
                FMeterControl.ZOR8ArraySensorTempletData);
            FrameZOR8Channel1->pSetMeterControl(FMeterControl);
            FrameZOR8Channel1->pFillNewZOR8ArraySensorTempletSumData(
                FMeterControl.ZOR8ArraySensorTempletData);
            FrameZOR8Channel1->pFillNewZOR8RunConfigData(
                FMeterControl.ZOR8ArrayChannelRunConfigData);
            trigger = FMeterControl.ZOR8FactoryData.EM_SupportExtFunction == 1;
            FrameZORTrigger1->pInitEnd();
        });
    } else if (model == kModelZOR4) {
        pGuarded("ZOR4", [&] { FrameZORChannel1->pInit(FMeterControl); });
    } else if (model == kModelVEX) {
        pGuarded("VEX", [&] { FrameVEXRunConfig1->pInit(FMeterControl); });
    } else if (model != 50 && model != 52 && model != 53) {
        pShowDebugMsg(clr::Red, kTagInit, QStringLiteral("程序还未添加此仪表的处理."));
    }
    const bool zor8 = model == METER_MODEL_ZOR8;
    pShowTab(tabGeneral, true);
    pShowTab(tabZOR8Channels, zor8);
    pShowTab(tabZORChannel, !zor8);
    pShowTab(tabRecording, true);
    pShowTab(tabDisplay, true);
    pShowTab(tabVEX, false);
    pShowTab(tabTrigger, zor8 && trigger);
    SetCurrentTab(tabGeneral);
    FSensorTypeIsChanged = false;
    FSensorCalParamsIsChanged = false;
}

void TFrameConfig::pShowTab(TTab ATab, bool AShown) {
    SetPageShown(pcRunConfig, FTabPages, FTabPages[ATab], AShown, FTabCaptions[ATab]);
}

bool TFrameConfig::IsTabShown(TTab ATab) const {
    return pcRunConfig->indexOf(FTabPages[ATab]) >= 0;
}

void TFrameConfig::SetCurrentTab(TTab ATab) {
    if (IsTabShown(ATab)) pcRunConfig->setCurrentWidget(FTabPages[ATab]);
}

TFrameConfig::TTab TFrameConfig::CurrentTab() const {
    for (size_t i = 0; i < FTabPages.size(); ++i)
        if (FTabPages[i] == pcRunConfig->currentWidget()) return TTab(i);
    return tabGeneral;
}

void TFrameConfig::pExit() {
    FrameZORGeneral1->pExit();
    FrameZOR8Channel1->pExit();
    FrameZOR8SensorTempletData1->pExit();
    FrameZORDisplay1->pExit();
    FrameZORTrigger1->pExit();
}

void TFrameConfig::pAddWriteLock(TRequestChain* AChain) {
    FWriteLocks.emplace_back(AChain);
    connect(AChain, &TRequestChain::Progress, this, [this] { pSetWriting(IsWriting()); });
    connect(AChain, &TRequestChain::Finished, this, [this] { pSetWriting(IsWriting()); });
}

void TFrameConfig::pSetHeld(bool AHeld) {
    FHeld = AHeld;
    pcRunConfig->setEnabled(!AHeld);
    pSetWriting(IsWriting());
}

bool TFrameConfig::IsWriting() const {
    return FHeld || FChain->IsRunning() ||
           std::any_of(FWriteLocks.begin(), FWriteLocks.end(),
                       [](const QPointer<TRequestChain>& C) { return C && C->IsRunning(); });
}

void TFrameConfig::pSetWriting(bool AWriting) {
    for (TSetupPage* p : fPages()) p->SetWriteEnabled(!AWriting);
    // The library dialog writes what it saves at once: not while another write runs. The page
    // itself decides whether it offers "Save To Meter" once the lock is off.
    FrameZOR8SensorTempletData1->SetWriteLocked(AWriting);
}

TExtFuncConfigData TFrameConfig::fExtFuncBlock() {
    TExtFuncConfigData block = FrameZORTrigger1->ExtFuncConfigData();
    block.ManualStopMode = FrameZORRecording1->ExtFuncConfigData().ManualStopMode;
    return block;
}

bool TFrameConfig::fRefuse(const QString& AProblem, QWidget* AWhere, TTab ATab) {
    SetCurrentTab(ATab);
    if (AWhere) AWhere->setFocus();
    if (FOnStatus)
        FOnStatus(
            fLangText(QStringLiteral("没有写入: %1"), QStringLiteral("Nothing was written: %1"),
                      QStringLiteral("Rien n'a été écrit : %1"))
                .arg(AProblem),
            true);
    FrameZOR8SensorTempletData1->pHostWriteRefused();
    return false;
}

bool TFrameConfig::fCheckExtFunc() {
    QString problem;
    QWidget* where = nullptr;
    if (!FrameZORRecording1->fCheckInput(problem, where))
        return fRefuse(problem, where, tabRecording);
    if (!FrameZORTrigger1->fCheckInput(problem, where)) return fRefuse(problem, where, tabTrigger);
    return true;
}

bool TFrameConfig::fCollect() {
    if (FMeterControl.MeterModel != METER_MODEL_ZOR8) {
        FrameZORChannel1->pSaveData(FMeterControl);
        return true;
    }
    QString problem;
    QWidget* where = nullptr;
    if (!FrameZOR8Channel1->fCheckInput(problem, where))
        return fRefuse(problem, where, tabZOR8Channels);
    // The recording and trigger settings go only when the types changed on a meter with
    // extended functions; otherwise what was typed there waits for their own Enter.
    const bool extFunc =
        FSensorTypeIsChanged && FMeterControl.ZOR8FactoryData.EM_SupportExtFunction == 1;
    if (extFunc && !fCheckExtFunc()) return false;
    FrameZOR8Channel1->fGetMeterControl(FMeterControl);
    FMeterControl.ZOR8ArraySensorTempletData =
        FrameZOR8SensorTempletData1->ZOR8ArraySensorTempletSumData();
    FrameZORGeneral1->pGetParticalMeterControl(FMeterControl);
    if (extFunc) FMeterControl.ExtFuncConfigData = fExtFuncBlock();
    return true;
}

void TFrameConfig::pStartWrite(const std::function<bool()>& AStart) {
    if (FOnStatus) FOnStatus(QString(), false);
    FrameZOR8SensorTempletData1->pHostWriteStarted();
    pSetWriting(true);
    AStart();  // a set that cannot go out ends the chain at once, and pOnChainEnded tells
}

void TFrameConfig::pUpdateMeterData(bool ACheckOrgName) {
    QString problem;
    QWidget* where = nullptr;
    if (ACheckOrgName && !FrameZORGeneral1->fCheckInput(problem, where))
        return (void)fRefuse(problem, where, tabGeneral);
    if (!fCollect()) return;
    FNotes.clear();
    bool writeOrg = false;
    if (ACheckOrgName) {
        // A name the user did not edit is the meter's, whole, and does not go.
        const bool edited = FrameZORGeneral1->fCompanyNameEdited();
        const QString name = MeterTextToString(FMeterControl.ZOR8MeterCurrentState.OrgName);
        writeOrg = edited && name != FOrgnizationName;
        if (!writeOrg)
            pShowDebugMsg(clr::Purple, QStringLiteral("FrameRunConfig.OnBtnClick"),
                          QStringLiteral("组织机构名称没有变化,直接修改仪表配置数据."));
        bool cut = false;
        fFitMeterText(FrameZORGeneral1->CompanyName(),
                      sizeof FMeterControl.ZOR8MeterCurrentState.OrgName - 1, cut);
        if (writeOrg && cut)
            FNotes << fLangText(QStringLiteral("组织机构名称超过仪表的19个字节,写入为[%1]。"),
                                QStringLiteral("The organisation name is longer than the meter's "
                                               "19 bytes; it is written as [%1]."),
                                QStringLiteral("Le nom de l'organisation dépasse les 19 octets de "
                                               "l'appareil ; il est écrit comme [%1]."))
                          .arg(name);
    }
    FRunningPlan = {writeOrg, FSensorTypeIsChanged, FSensorCalParamsIsChanged, std::nullopt};
    // A library the meter has not acknowledged goes first: the templets are built from it.
    if (FMeterControl.MeterModel == METER_MODEL_ZOR8 && FrameZOR8SensorTempletData1->IsLibPending())
        FRunningPlan.Lib = FrameZOR8SensorTempletData1->SensorModelLibSumData();
    FTypesSent = FMeterControl.SensorTypeSumData;
    pStartWrite([this] { return FChain->StartConfig(FMeterControl, FRunningPlan); });
}

void TFrameConfig::OnBtnClick(int32_t AID) {
    const bool write = AID >= setupbtn::EnterChannels && AID <= setupbtn::EnterGeneral;
    if (write && IsWriting()) {  // one write at a time
        if (FOnStatus)
            FOnStatus(fLangText(QStringLiteral("正在写入仪表,请等写入结束."),
                                QStringLiteral("A write to the meter is under way; wait for its "
                                               "end."),
                                QStringLiteral("Une écriture vers l'appareil est en cours ; "
                                               "attendez sa fin.")),
                      true);
        FrameZOR8SensorTempletData1->pHostWriteRefused();
        return;
    }
    switch (AID) {
        case setupbtn::EnterChannels:
            return pUpdateMeterData(false);
        case setupbtn::EnterGeneral:
            return pUpdateMeterData(true);
        case setupbtn::EnterDisplay: {
            QString problem;
            QWidget* where = nullptr;
            if (!FrameZORDisplay1->fCheckInput(problem, where))
                return (void)fRefuse(problem, where, tabDisplay);
            FMeterControl.MeterDisplayConfigData = FrameZORDisplay1->MeterDisplayConfigData();
            FNotes.clear();
            if (!FrameZORDisplay1->fCutNote().isEmpty()) FNotes << FrameZORDisplay1->fCutNote();
            FRunningPlan = {};
            pStartWrite([this] { return FChain->StartDisplay(FMeterControl); });
            return;
        }
        case setupbtn::EnterExtFunc:
            if (!fCheckExtFunc()) return;
            FMeterControl.ExtFuncConfigData = fExtFuncBlock();
            FNotes.clear();
            FRunningPlan = {};
            pStartWrite([this] { return FChain->StartExtFunc(FMeterControl); });
            return;
        default:
            if (AID >= setupbtn::PushRunConfig && AID <= setupbtn::PushSensorTypes &&
                FOnBtnPushDataEvent)
                FOnBtnPushDataEvent(AID);
            return;
    }
}

TWriteReport TFrameConfig::fWriteReport() const {
    TWriteReport r = FChain->fReport();
    r.Notes << FNotes;
    return r;
}

void TFrameConfig::pOnChainEnded(TChainState AState, const QString&) {
    pSetWriting(IsWriting());
    // Written: the next write need not send the types again, unless they were edited while this
    // one ran.
    if (AState == TChainState::Done && FRunningPlan.SensorTypeIsChanged &&
        std::memcmp(&FTypesSent, &FMeterControl.SensorTypeSumData, sizeof FTypesSent) == 0)
        FSensorTypeIsChanged = false;
    const TWriteReport report = fWriteReport();
    const QString text = fWriteReportText(report);
    const bool complete = AState == TChainState::Done && report.fIsComplete();
    // A write cut short by the dialog's close tells its own story there.
    if (AState != TChainState::Cancelled && FOnStatus) FOnStatus(text, !complete);
    FrameZOR8SensorTempletData1->pHostWriteEnded(complete, text);
}

void TFrameConfig::pSend(uint8_t ADataType, uint8_t ACmd, uint8_t AAdd, const QByteArray& APayload,
                         const QString& APrompt) {
    if (!FSend) return;
    TChainRequest r;
    r.DataType = ADataType;
    r.CmdChar = ACmd;
    r.AddDataID = AAdd;
    r.Payload = APayload;
    r.Prompt = APrompt;
    FSend(FMeterControl.CommID, r);
}

void TFrameConfig::pGetSpaceOfHD() {
    if (FMeterControl.MeterModel == METER_MODEL_ZOR8) {
        QByteArray request(17, '\0');
        request[0] = 1;  // operation 1: the free space
        pSend(PACKET_READ, SD_BASE_DATA, 1, request, QStringLiteral("读取SD卡剩余存储空间."));
    } else {
        pSend(PACKET_READ, GET_SPACE_OF_HD, 0, {}, QStringLiteral("读取剩余存储空间"));
    }
}

void TFrameConfig::pCmdHandleEvent(const TCmdHandleData& AData) {
    if (AData.DataType != PACKET_REPLY) return;
    switch (AData.CmdChar) {
        case SD_BASE_DATA: {
            if (AData.AddDataID != 1) return;
            pShowDebugMsg(clr::Purple, kTagSpace, QStringLiteral("获取SD卡剩余空间指令成功."));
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
            const double bytes = AData.fStrValue().trimmed().toDouble(&ok);
            if (!ok || bytes < 0 || bytes > 9e15) return;
            FrameZORGeneral1->SetRemainBytes(int64_t(bytes));
            FrameZORGeneral1->pShowRemainData();
            FrameVEXRunConfig1->SetRemainBytes(int64_t(bytes));
            return;
        }
        case CHANNEL_RUN_CONFIG_DATA:
            pShowDebugMsg(clr::Purple, kTagReply, QStringLiteral("读取通道配置数据 --> 成功."));
            return;
        case COMPANY_NAME: {
            // What the meter holds now, its bytes as they came.
            auto& name = FMeterControl.ZOR8MeterCurrentState.OrgName;
            const QByteArray bytes = AData.fStrBytes();
            std::memset(name, 0, sizeof name);
            std::memcpy(name, bytes.constData(), std::min(sizeof name, size_t(bytes.size())));
            SetCompanyName(MeterTextToString(name));
            return;
        }
        default:
            return;
    }
}

void TFrameConfig::pOnModelLibWritten(const QString& ACommID, const TSensorModelLibSumData& ALib) {
    // The pages go on with the page's library: the one the meter holds now, or a newer one that
    // waits to be written.
    const TSensorModelLibSumData& lib = FrameZOR8SensorTempletData1->SensorModelLibSumData();
    FMeterControl.SensorModelLibSumData = lib;
    FrameZOR8Channel1->OnSensorModelLibModifyEvent(lib);
    if (FEvents.FOnWriteSensorModelLibEvent) FEvents.FOnWriteSensorModelLibEvent(ACommID, ALib);
}
