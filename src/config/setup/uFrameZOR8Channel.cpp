#include "uFrameZOR8Channel.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "uAppDataDef.h"
#include "uBaseDefFunc.h"
#include "uCommonSensorFunc.h"

TFrameZOR8Channel::TFrameZOR8Channel(QWidget* AParent) : TSetupPage(AParent) {
    setObjectName(QStringLiteral("FrameZOR8Channel"));
    FEnterUnlessPush = true;
    auto* root = new QVBoxLayout(this);
    pcChannels = Named(new QTabWidget(this), "pcChannels");
    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i) {
        auto* page = new TFrameZOR8ChannelSub(pcChannels);
        page->setObjectName(QStringLiteral("FrameZOR8ChannelSub%1").arg(i + 1));
        FrameZOR8ChannelSub[i] = page;
        pcChannels->addTab(page, QString());
    }
    FrameZOR8ShowSensorTempletData1 = new TFrameZOR8ShowSensorTempletData(this);
    root->addWidget(pcChannels, 3);
    root->addWidget(FrameZOR8ShowSensorTempletData1, 2);
    pAddButtons(root, setupbtn::EnterChannels, setupbtn::PushRunConfig);
    connect(pcChannels, &QTabWidget::currentChanged, this,
            [this] { pTabShown(fChannelInFront()); });
}

void TFrameZOR8Channel::SetLanguageID(int ALanguageID) {
    for (TFrameZOR8ChannelSub* p : FrameZOR8ChannelSub) p->SetLanguageID(ALanguageID);
    FrameZOR8ShowSensorTempletData1->SetLanguageID(ALanguageID);
}

void TFrameZOR8Channel::pSetCaptions() {
    const TComponentTitleName& t = gComponentTitleName;
    const QString names[] = {t.SetupChannel1, t.SetupChannel2, t.SetupChannel3, t.SetupChannel4,
                             t.SetupChannel5, t.SetupChannel6, t.SetupChannel7, t.SetupChannel8};
    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i) {
        FCaptions[i] = names[i];
        const int at = pcChannels->indexOf(FrameZOR8ChannelSub[i]);
        if (at >= 0) pcChannels->setTabText(at, names[i]);
    }
    pSetButtonCaptions();
}

void TFrameZOR8Channel::pInit() {
    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i) FrameZOR8ChannelSub[i]->pInit(int(i));
    FrameZOR8ShowSensorTempletData1->pInit();
    pSetCaptions();
    FChannelInDex = -1;
}

void TFrameZOR8Channel::pSetMeterControl(const TMeterControl& AMeterControl) {
    FMeterControl = AMeterControl;
    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i) {
        TFrameZOR8ChannelSub* p = FrameZOR8ChannelSub[i];
        p->FOnZOR8ChannelRunConfigChangeEvent = [this](const TZOR8RunConfigChangedData& D) {
            pRoute(D);
        };
        p->FOnReqShowTempletDataEvent = [this](int AIndex, uint8_t AID) {
            if (AIndex == FChannelInDex) FrameZOR8ShowSensorTempletData1->pShowTempletDataByID(AID);
        };
        if (i == 0)
            p->FZOR8ChannelOnly1RunConfigChangeEvent = [this](const TZOR8ChannelRunConfigData& D) {
                if (FZOR8ChannelOnly1RunConfigChangeEvent) FZOR8ChannelOnly1RunConfigChangeEvent(D);
            };
        p->pSetMeterControl(FMeterControl);
    }
    const size_t shown = ClampedChannelNumber(FMeterControl.MeterOriginalInfo.ChannelNumber);
    const std::vector<QWidget*> order(FrameZOR8ChannelSub.begin(), FrameZOR8ChannelSub.end());
    for (size_t i = 1; i < ZOR8_CHANNEL_NUM; ++i)
        SetPageShown(pcChannels, order, FrameZOR8ChannelSub[i], i < shown, FCaptions[i]);
    FrameZOR8ShowSensorTempletData1->pSetMeterControl(FMeterControl);
}

void TFrameZOR8Channel::pFillNewZOR8ArraySensorTempletSumData(
    const TZOR8ArraySensorTempletSumData& ASet) {
    FMeterControl.ZOR8ArraySensorTempletData = ASet;
    NormalizeSensorTempletSum(FMeterControl.ZOR8ArraySensorTempletData);
    FrameZOR8ShowSensorTempletData1->SetTempletSum(FMeterControl.ZOR8ArraySensorTempletData);
    for (TFrameZOR8ChannelSub* p : FrameZOR8ChannelSub)
        p->SetZOR8ArraySensorTempletSumData(FMeterControl.ZOR8ArraySensorTempletData);
}

void TFrameZOR8Channel::pFillNewZOR8RunConfigData(const TZOR8ArrayChannelRunConfigData& AConfig) {
    FMeterControl.ZOR8ArrayChannelRunConfigData = AConfig;
    NormalizeChannelRunConfig(FMeterControl.ZOR8ArrayChannelRunConfigData);
    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i)
        FrameZOR8ChannelSub[i]->SetZOR8ChannelRunConfigData(
            FMeterControl.ZOR8ArrayChannelRunConfigData[i]);
    pTabShown(fChannelInFront());
}

void TFrameZOR8Channel::pSaveData() {
    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i)
        FMeterControl.ZOR8ArrayChannelRunConfigData[i] =
            FrameZOR8ChannelSub[i]->ZOR8ChannelRunConfigData();
}

bool TFrameZOR8Channel::fGetMeterControl(TMeterControl& AMeterControl) {
    pSaveData();
    AMeterControl.SensorTypeSumData = FMeterControl.SensorTypeSumData;
    AMeterControl.SensorModelLibSumData = FMeterControl.SensorModelLibSumData;
    AMeterControl.SensorUnitClassSumData = FMeterControl.SensorUnitClassSumData;
    AMeterControl.ZOR8ArrayChannelRunConfigData = FMeterControl.ZOR8ArrayChannelRunConfigData;
    return true;
}

bool TFrameZOR8Channel::fCheckInput(QString& AProblem, QWidget*& AWhere) {
    for (int i = 0; i < int(ZOR8_CHANNEL_NUM); ++i) {
        if (FrameZOR8ChannelSub[size_t(i)]->fCheckInput(AProblem, AWhere)) continue;
        AProblem = FCaptions[size_t(i)] + QStringLiteral(" - ") + AProblem;
        if (IsChannelShown(i)) pcChannels->setCurrentWidget(FrameZOR8ChannelSub[size_t(i)]);
        return false;
    }
    return true;
}

void TFrameZOR8Channel::pExit() {
    for (TFrameZOR8ChannelSub* p : FrameZOR8ChannelSub) p->pExit();
}

void TFrameZOR8Channel::pTabShown(int AIndex) {
    if (AIndex < 0 || AIndex >= int(ZOR8_CHANNEL_NUM)) return;
    FChannelInDex = AIndex;
    FrameZOR8ShowSensorTempletData1->pShowTempletDataByID(
        FrameZOR8ChannelSub[size_t(AIndex)]->SensorTempletID());
}

void TFrameZOR8Channel::pRoute(const TZOR8RunConfigChangedData& AData) {
    if (AData.ChangedType != runconfigchange::TakeAsSlave &&
        AData.ChangedType != runconfigchange::Release)
        return;
    if (AData.ChannelID < 1 || AData.ChannelID > ZOR8_CHANNEL_NUM) return;
    FrameZOR8ChannelSub[AData.ChannelID - 1u]->pSetSlaveChannelData(AData);
}

void TFrameZOR8Channel::OnZOR8SensorTempletModifyEvent(
    const TZOR8SensorTempletChangedData& AChange) {
    if (!fModifySensorTempletSum(FMeterControl.ZOR8ArraySensorTempletData, AChange)) return;
    for (TFrameZOR8ChannelSub* p : FrameZOR8ChannelSub) p->OnZOR8SensorTempletModifyEvent(AChange);
    FrameZOR8ShowSensorTempletData1->OnZOR8SensorTempletModifyEvent(AChange);
}

void TFrameZOR8Channel::OnZOR8SensorTempletSumDataChangedEvent(
    const TZOR8ArraySensorTempletSumData& ASet) {
    FMeterControl.ZOR8ArraySensorTempletData = ASet;
    FrameZOR8ShowSensorTempletData1->SetTempletSum(ASet);
    for (TFrameZOR8ChannelSub* p : FrameZOR8ChannelSub) p->SetZOR8ArraySensorTempletSumData(ASet);
}

void TFrameZOR8Channel::pModifySensorTypeSunData(const TSensorTypeSumData& ATypes) {
    FMeterControl.SensorTypeSumData = ATypes;
    FrameZOR8ShowSensorTempletData1->pModifySensorTypeSunData(ATypes);
    for (TFrameZOR8ChannelSub* p : FrameZOR8ChannelSub) p->pUpdateSensorType(ATypes);
}

void TFrameZOR8Channel::OnSensorCalParamModifyEvent(const TSensorCalParamSum& AParams) {
    FMeterControl.SensorCalParamSum = AParams;
    FrameZOR8ShowSensorTempletData1->OnSensorCalParamModifyEvent(AParams);
}

void TFrameZOR8Channel::OnSensorModelLibModifyEvent(const TSensorModelLibSumData& ALib) {
    FMeterControl.SensorModelLibSumData = ALib;
    FrameZOR8ShowSensorTempletData1->SetSensorModelLib(ALib);
    for (TFrameZOR8ChannelSub* p : FrameZOR8ChannelSub) p->pUpdateSensorModelLib(ALib);
}

int TFrameZOR8Channel::fChannelInFront() const {
    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i)
        if (FrameZOR8ChannelSub[i] == pcChannels->currentWidget()) return int(i);
    return -1;
}

bool TFrameZOR8Channel::IsChannelShown(int AIndex) const {
    return AIndex >= 0 && AIndex < int(ZOR8_CHANNEL_NUM) &&
           pcChannels->indexOf(FrameZOR8ChannelSub[size_t(AIndex)]) >= 0;
}
