// A channel page follows what the meter holds while the dialog is open: a channel the meter
// pushed, or the sensor tables the other pages now hold.

#include <QComboBox>
#include <cstring>

#include "uAppDataDef.h"
#include "uFrameZOR8Channel.h"
#include "uFrameZOR8ChannelSub.h"
#include "uNumberEdit.h"

namespace {

using T = TZOR8ChannelRunConfigData;

// The places of the alarm limits in fChannelFields.
constexpr size_t kAlarmUpperField = 4;
constexpr size_t kAlarmLowerField = 5;

bool SameChannel(const T& A, const T& B) {
    return std::memcmp(&A, &B, sizeof(T)) == 0;
}

}  // namespace

std::vector<TBlockField> TFrameZOR8ChannelSub::fChannelFields() {
    const TComponentTitleName& t = gComponentTitleName;
    const QString channel = fLangText(QStringLiteral("通道号"), QStringLiteral("channel number"),
                                      QStringLiteral("numéro de canal"));
    const QString model = t.SetupFormLabelModel;
    return {
        fField(offsetof(T, ChannelID), 1, channel),
        fField(offsetof(T, DefIsValid), 1, t.SetupChannelIsValid),
        fField(offsetof(T, IsAutoSampleDataAverage), 1, t.SetupIsAutoSampleDataAverage),
        fField(offsetof(T, IsEnableAlarm), 1, t.SetupIsAlarm),
        fField(offsetof(T, AlarmUpperLimit), 4, t.SetupAlarmUpperLimit),  // kAlarmUpperField
        fField(offsetof(T, AlarmLowerLimit), 4, t.SetupAlarmLowerLimit),  // kAlarmLowerField
        fField(offsetof(T, RangeCode), 1, t.SetupRange),
        fField(offsetof(T, SensorTypeID), 1, t.SetupSensorType),
        fField(offsetof(T, SensorTempletNo), 1, t.SetupSelectSensor),
        fField(offsetof(T, RelationType), 1, t.SetupRelationType),
        fField(offsetof(T, ChannelWorkMode), 1, t.SetupChannelWorkMode),
        fField(offsetof(T, SensorUpperLimit), 4, t.SetupSensorUpperLimit),
        fField(offsetof(T, SensorLowerLimit), 4, t.SetupSensorLowerLimit),
        fField(offsetof(T, SensorCoefficient), 4, t.SetupLabelSensibility),
        fField(offsetof(T, SettingUnitClass), 1, t.SetupSensorUnit),
        fField(offsetof(T, SensorSN), sizeof(T::SensorSN), t.SetupLabelSensorSN),
        fField(offsetof(T, SensorModelID), 2, model),
        fField(offsetof(T, SensorModuleName), sizeof(T::SensorModuleName), model),
        // The parameter-set index is carried, never shown: it goes with the rest of the channel.
        fField(offsetof(T, CalParamIndex), 1),
    };
}

QStringList TFrameZOR8ChannelSub::pFollowMeter(const TZOR8ChannelRunConfigData& ANow,
                                               TConflictTake ATake) {
    const T mine = ZOR8ChannelRunConfigData();
    const TFollowed<T> r = fFollow(FMeterData, mine, ANow, fChannelFields(), ATake);
    if (SameChannel(r.Base, FMeterData) && SameChannel(r.Mine, mine)) return r.Conflicts;
    FMeterData = r.Base;
    FData = r.Mine;
    pShowChannelRunConfigData();
    // A limit whose text the user left, or gave up for the meter's, shows what the meter holds.
    if (r.fTaken(kAlarmUpperField))
        EditAlarmUpLimit->pSetValue(FData.AlarmUpperLimit, kLimitDecimals);
    if (r.fTaken(kAlarmLowerField))
        EditAlarmDownLimit->pSetValue(FData.AlarmLowerLimit, kLimitDecimals);
    return r.Conflicts;
}

void TFrameZOR8ChannelSub::pTablesFollowed(const TSetupSensorTables& ATables) {
    ZOR8ChannelRunConfigData();  // the switches and limits on the screen stay the user's
    FTables = ATables;
    pFillSensorTypes();
    pShowChannelRunConfigData();
}

QStringList TFrameZOR8Channel::pFollowMeter(const TZOR8ArrayChannelRunConfigData& ANow,
                                            TConflictTake ATake) {
    QStringList names;
    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i)
        for (const QString& field : FrameZOR8ChannelSub[i]->pFollowMeter(ANow[i], ATake))
            names << FCaptions[i] + QStringLiteral(" - ") + field;
    pShowRuleSummary();
    pTabShown(fChannelInFront());
    return names;
}

void TFrameZOR8Channel::pTablesFollowed(const TSensorTypeSumData& ATypes,
                                        const TZOR8ArraySensorTempletSumData& ATemplets) {
    if (std::memcmp(&ATypes, &FTables.Types, sizeof ATypes) == 0 &&
        std::memcmp(&ATemplets, &FTables.Templets, sizeof ATemplets) == 0)
        return;
    FTables.Types = ATypes;
    FTables.Templets = ATemplets;
    for (TFrameZOR8ChannelSub* p : FrameZOR8ChannelSub) p->pTablesFollowed(FTables);
    pShowTempletView();
    pTabShown(fChannelInFront());
    pShowRuleSummary();
}
