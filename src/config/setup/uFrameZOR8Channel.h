#pragma once
// The "Channel" tab of the setup frame: eight channel pages, the templet of the channel in front
// below them, and Enter (write the whole configuration). Routes the slave configurations between
// the pages and reports changes of channel 1 (the trigger follows it). Above the pages it names
// the channels that go back as the meter holds them although the page's rules would change them
// (each page says why and offers to apply them), and says when the trigger row follows a change
// of channel 1 and goes with the channels.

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
    // The meter's facts and the sensor tables as the dialog opens; then the channels.
    void pSetSensorTables(const TSetupFacts& AFacts, const TSetupSensorTables& ATables);
    // The eight channels as the meter holds them.
    void pFillNewZOR8RunConfigData(const TZOR8ArrayChannelRunConfigData& AConfig);
    // The eight channels as the pages hold them, with what the user changed.
    TZOR8ArrayChannelRunConfigData ZOR8ArrayChannelRunConfigData();
    void pExit();

    void OnZOR8SensorTempletModifyEvent(const TZOR8SensorTempletChangedData& AChange);
    void OnZOR8SensorTempletSumDataChangedEvent(const TZOR8ArraySensorTempletSumData& ASet);
    void pModifySensorTypeSunData(const TSensorTypeSumData& ATypes);
    void OnSensorCalParamModifyEvent(const TSensorCalParamSum& AParams);
    void OnSensorModelLibModifyEvent(const TSensorModelLibSumData& ALib);
    // The trigger row follows a change of channel 1 and is written with the channels.
    void pSetTriggerFollows(bool AFollows);

    // The meter now holds ANow (uFrameZOR8ChannelSub.h: pFollowMeter); the names of the fields
    // in conflict, each with its channel.
    QStringList pFollowMeter(const TZOR8ArrayChannelRunConfigData& ANow, TConflictTake ATake);
    // The sensor tables as the other pages hold them now: the channels look them up and stay as
    // they are.
    void pTablesFollowed(const TSensorTypeSumData& ATypes,
                         const TZOR8ArraySensorTempletSumData& ATemplets);

    // False with what is wrong when a page holds a value that cannot be written; that page comes
    // to the front.
    bool fCheckInput(QString& AProblem, QWidget*& AWhere);

    TZOR8ChannelOnly1RunConfigChangeEvent FZOR8ChannelOnly1RunConfigChangeEvent;
    // Channel 1 followed a templet the user edited, or rules the user applied.
    TZOR8ChannelOnly1RunConfigChangeEvent FOnChannelOneFollowed;

    QTabWidget* pcChannels = nullptr;
    std::array<TFrameZOR8ChannelSub*, ZOR8_CHANNEL_NUM> FrameZOR8ChannelSub{};
    TFrameZOR8ShowSensorTempletData* FrameZOR8ShowSensorTempletData1 = nullptr;
    // The shown channels that the page's rules would change, named.
    QLabel* LabelRuleSummary = nullptr;
    QLabel* LabelTriggerFollows = nullptr;
    // The channel has a tab (channels beyond the meter's count have none).
    bool IsChannelShown(int AIndex) const;

private:
    void pSetCaptions();
    void pTabShown(int AIndex);
    void pRoute(const TZOR8RunConfigChangedData& AData);
    int fChannelInFront() const;
    void pShowRuleSummary();
    void pShowTempletView();

    TSetupFacts FFacts;
    TSetupSensorTables FTables;
    int FChannelInDex = -1;
    bool FTriggerFollows = false;
    std::array<QString, ZOR8_CHANNEL_NUM> FCaptions;
};
