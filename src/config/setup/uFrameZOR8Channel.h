#pragma once
// The "Channel" tab of the setup frame: eight channel pages, the templet of the channel in front
// below them, and Enter (write the whole configuration). Routes the slave configurations between
// the pages and reports changes of channel 1 (the trigger follows it).

#include <array>

#include "uFrameZOR8ChannelSub.h"
#include "uFrameZOR8ShowSensorTempletData.h"
#include "uSetupPage.h"

class QTabWidget;

class TFrameZOR8Channel : public TSetupPage {
    Q_OBJECT
public:
    explicit TFrameZOR8Channel(QWidget* AParent = nullptr);

    void SetLanguageID(int ALanguageID);
    void pInit();
    void pSetMeterControl(const TMeterControl& AMeterControl);
    void pFillNewZOR8ArraySensorTempletSumData(const TZOR8ArraySensorTempletSumData& ASet);
    void pFillNewZOR8RunConfigData(const TZOR8ArrayChannelRunConfigData& AConfig);
    void pSaveData();
    // Collects the pages, then the channels, sensor types, library and unit classes into the
    // record.
    bool fGetMeterControl(TMeterControl& AMeterControl);
    void pExit();

    void OnZOR8SensorTempletModifyEvent(const TZOR8SensorTempletChangedData& AChange);
    void OnZOR8SensorTempletSumDataChangedEvent(const TZOR8ArraySensorTempletSumData& ASet);
    void pModifySensorTypeSunData(const TSensorTypeSumData& ATypes);
    void OnSensorCalParamModifyEvent(const TSensorCalParamSum& AParams);
    void OnSensorModelLibModifyEvent(const TSensorModelLibSumData& ALib);

    // False with what is wrong when a page holds a value that cannot be written; that page comes
    // to the front.
    bool fCheckInput(QString& AProblem, QWidget*& AWhere);

    TZOR8ChannelOnly1RunConfigChangeEvent FZOR8ChannelOnly1RunConfigChangeEvent;

    QTabWidget* pcChannels = nullptr;
    std::array<TFrameZOR8ChannelSub*, ZOR8_CHANNEL_NUM> FrameZOR8ChannelSub{};
    TFrameZOR8ShowSensorTempletData* FrameZOR8ShowSensorTempletData1 = nullptr;
    // The channel has a tab (channels beyond the meter's count have none).
    bool IsChannelShown(int AIndex) const;

private:
    void pSetCaptions();
    void pTabShown(int AIndex);
    void pRoute(const TZOR8RunConfigChangedData& AData);
    int fChannelInFront() const;

    TMeterControl FMeterControl;
    int FChannelInDex = -1;
    std::array<QString, ZOR8_CHANNEL_NUM> FCaptions;
};
