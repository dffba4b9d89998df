// The configuration frame follows what the meter holds while the dialog is open: each page shows
// a block the meter pushed (or a write took) where the user has not changed it, and a field the
// user changed that the meter changed too is named; an Enter asks which goes before anything is
// written.

#include <QLabel>
#include <algorithm>
#include <cstring>

#include "uAppDataDef.h"
#include "uFrameConfig.h"
#include "uFrameZOR8Channel.h"
#include "uFrameZORDisplay.h"
#include "uFrameZORGeneral.h"
#include "uFrameZORRecording.h"
#include "uFrameZORTrigger.h"
#include "uMeterText.h"
#include "uPrompter.h"

namespace {

template <class T>
bool Same(const T& A, const T& B) {
    return std::memcmp(&A, &B, sizeof(T)) == 0;
}

// The blocks of the meter's record that the pages show, and which of them the meter sent short.
bool SameShown(const TMeterMirror& A, const TMeterMirror& B) {
    return Same(A.ZOR8MeterCurrentState.SampleRate, B.ZOR8MeterCurrentState.SampleRate) &&
           Same(A.ZOR8MeterCurrentState.OrgName, B.ZOR8MeterCurrentState.OrgName) &&
           Same(A.SensorTypeSumData, B.SensorTypeSumData) &&
           Same(A.ZOR8ArraySensorTempletData, B.ZOR8ArraySensorTempletData) &&
           Same(A.ZOR8ArrayChannelRunConfigData, B.ZOR8ArrayChannelRunConfigData) &&
           Same(A.MeterDisplayConfigData, B.MeterDisplayConfigData) &&
           Same(A.ExtFuncConfigData, B.ExtFuncConfigData) && A.ShortBlocks == B.ShortBlocks;
}

QString ListText(const QStringList& ANames) {
    return ANames.join(fLangText(QStringLiteral("、"), QStringLiteral(", "), QStringLiteral(", ")));
}

}  // namespace

const TMeterControl& TFrameConfig::fHeld() const {
    const TMeterControl* record = FMeterRecord ? FMeterRecord() : nullptr;
    return record ? *record : FMeter;
}

QStringList TFrameConfig::pFollowTemplets(const TZOR8ArraySensorTempletSumData& ANow,
                                          TConflictTake ATake) {
    using T = TZOR8ArraySensorTempletSumData;
    using E = TZOR8SensorTempletData;
    const TComponentTitleName& t = gComponentTitleName;
    const QString name = t.ZORSetup_TabSheetTemplet;
    // The count is the user's to change; the rest of the head is how the table travels.
    std::vector<TBlockField> fields = {fField(0, sizeof(uint16_t), name)};
    // Each templet field by field, as the templet page names them; its number and the index of
    // its parameter set go with the rest.
    const std::pair<size_t, QString> parts[] = {
        {offsetof(E, SensorTypeID), t.SetupFormLabelSensorType},
        {offsetof(E, SensorModelID), t.SetupFormLabelModel},
        {offsetof(E, ModelName), t.SetupFormLabelModel},
        {offsetof(E, SensorSN), t.SetupFormLabelSN},
        {offsetof(E, SettingUnitClass), t.SetupSensorUnit},
        {offsetof(E, SensorUpperLimit), t.SetupSensorUpperLimit},
        {offsetof(E, SensorLowerLimit), t.SetupSensorLowerLimit},
        {offsetof(E, Coefficient), t.SetupFormLabelSensitivity},
        {offsetof(E, RelationType), t.SetupRelationType},
        {offsetof(E, RSensorTypeID), t.SetupFormLabelRSensorType},
        {offsetof(E, RelationSensorID), t.SetupRelationSensorModel},
        {offsetof(E, RSettingUnitClass),
         t.SetupRelationSensor + QLatin1Char(' ') + t.SetupSensorUnit},
        {offsetof(E, RSensorUpperLimit),
         t.SetupRelationSensor + QLatin1Char(' ') + t.SetupSensorUpperLimit},
        {offsetof(E, RSensorLowerLimit),
         t.SetupRelationSensor + QLatin1Char(' ') + t.SetupSensorLowerLimit},
        {offsetof(E, CalParamIndex), QString()}};
    for (size_t i = 0; i < SENSOR_TEMPLET_MAX_NUM; ++i) {
        const QString templet =
            name + QLatin1Char(' ') + QString::number(i + 1) + QStringLiteral(" - ");
        const size_t at = offsetof(T, TempletData) + i * sizeof(E);
        for (size_t k = 0; k < std::size(parts); ++k) {
            const size_t end = k + 1 < std::size(parts) ? parts[k + 1].first : sizeof(E);
            fields.push_back(
                fField(at + parts[k].first, end - parts[k].first,
                       parts[k].second.isEmpty() ? QString() : templet + parts[k].second));
        }
    }
    TFrameZOR8SensorTempletData* page = FrameZOR8SensorTempletData1;
    const T shown = page->ZOR8ArraySensorTempletSumData();
    // Beyond a table's count no templet is anyone's: what lies there (a templet deleted, the
    // zeros a write leaves) is no change, neither of the meter's nor of the user's.
    T now = ANow, mine = shown;
    const size_t heldBefore = ClampedValidTempletNum(FTempletBase);
    for (size_t i = std::max(heldBefore, ClampedValidTempletNum(now)); i < SENSOR_TEMPLET_MAX_NUM;
         ++i)
        now.TempletData[i] = FTempletBase.TempletData[i];
    for (size_t i = std::max(ClampedValidTempletNum(mine), ClampedValidTempletNum(now));
         i < SENSOR_TEMPLET_MAX_NUM; ++i)
        mine.TempletData[i] = now.TempletData[i];
    const TFollowed<T> r = fFollow(FTempletBase, mine, now, fields, ATake);
    FTempletBase = r.Base;
    if (MakeSensorTempletSetPayload(r.Mine) != MakeSensorTempletSetPayload(shown))
        page->SetZOR8ArraySensorTempletSumData(r.Mine);
    return r.Conflicts;
}

QStringList TFrameConfig::pFollowTrigger(const TExtFuncConfigData& ANow, TConflictTake ATake) {
    // The page's row 0 moves with channel 1: what its changes stand against is kept here.
    return FrameZORTrigger1->pFollowMeter(FTriggerBase.TriggerModeData[0], ANow, ATake);
}

QStringList TFrameConfig::pFollowMeter(TConflictTake ATake, unsigned ADecide) {
    if (FMeter.MeterModel != METER_MODEL_ZOR8) return {};
    const TMeterControl& now = fHeld();
    QStringList names;
    // Each page of ADecide takes ATake, and its conflicts are named; the others stay as they are.
    const auto follow = [&](unsigned APage, const std::function<QStringList(TConflictTake)>& ADo) {
        const bool decide = (ADecide & APage) != 0;
        const QStringList found = ADo(decide ? ATake : TConflictTake::Keep);
        if (decide) names << found;
    };
    const TZOR8MeterCurrentState& state = now.ZOR8MeterCurrentState;
    TFrameZORGeneral* general = FrameZORGeneral1;
    follow(fpGeneral, [&](TConflictTake T) {
        return general->pFollowSampleRate(state.SampleRate, T) +
               general->pFollowTypes(now.SensorTypeSumData, T);
    });
    follow(fpName, [&](TConflictTake T) {
        return general->pFollowName(MeterTextToString(state.OrgName), T);
    });
    FOrgnizationName = MeterTextToString(state.OrgName);
    follow(fpTemplets,
           [&](TConflictTake T) { return pFollowTemplets(now.ZOR8ArraySensorTempletData, T); });
    // The tables the other pages now hold are what the channels look templets up in.
    FrameZOR8SensorTempletData1->pTypesFollowed(general->SensorTypes());
    FrameZOR8SensorTempletData1->pShortBlocksFollowed(now.ShortBlocks);
    FrameZOR8Channel1->pTablesFollowed(
        general->SensorTypes(), FrameZOR8SensorTempletData1->ZOR8ArraySensorTempletSumData());
    follow(fpChannels, [&](TConflictTake T) {
        return FrameZOR8Channel1->pFollowMeter(now.ZOR8ArrayChannelRunConfigData, T);
    });
    follow(fpDisplay, [&](TConflictTake T) {
        return FrameZORDisplay1->pFollowMeter(now.MeterDisplayConfigData, T);
    });
    follow(fpRecording, [&](TConflictTake T) {
        return FrameZORRecording1->pFollowMeter(now.ExtFuncConfigData, T);
    });
    follow(fpTrigger, [&](TConflictTake T) { return pFollowTrigger(now.ExtFuncConfigData, T); });
    FFollowed = now;
    names.removeDuplicates();
    return names;
}

void TFrameConfig::pMeterChanged() {
    if (SameShown(fHeld(), FFollowed)) return;
    pShowConflicts(pFollowMeter());
}

void TFrameConfig::pShowConflicts(const QStringList& ANames) {
    LabelMeterChanged->setVisible(!ANames.isEmpty());
    if (ANames.isEmpty()) return;
    LabelMeterChanged->setText(
        fLangText(QStringLiteral("仪表改变了您也改过的设置:%1。按“%2”时会问您保留哪一个。"),
                  QStringLiteral("The meter changed settings you changed too: %1. %2 asks "
                                 "which to keep."),
                  QStringLiteral("L'appareil a changé des réglages que vous avez changés aussi "
                                 ": %1. « %2 » demande lesquels garder."))
            .arg(ListText(ANames), gComponentTitleName.bEnter));
}

unsigned TFrameConfig::fPagesOf(int32_t AID) const {
    switch (AID) {
        case setupbtn::EnterDisplay:
            return fpDisplay;
        case setupbtn::EnterExtFunc:
            return fpRecording | fpTrigger;
        default: {
            // The whole configuration, with the name on the general page's Enter only, and the
            // recording and trigger settings where they follow channel 1.
            unsigned pages = fpGeneral | fpTemplets | fpChannels;
            if (AID == setupbtn::EnterGeneral) pages |= fpName;
            if (fExtFuncFollows()) pages |= fpRecording | fpTrigger;
            return pages;
        }
    }
}

bool TFrameConfig::fDecideConflicts(unsigned ADecide) {
    const QStringList names = pFollowMeter(TConflictTake::Keep, ADecide);
    if (names.isEmpty()) return true;
    const QString list = ListText(names);
    const bool mine = Prompter().Question(
        this, gComponentTitleName.SetupFormTitle,
        fLangText(
            QStringLiteral("打开本对话框后,仪表改变了您也改过的设置:\n%1\n\n"
                           "写入您的值吗?(“否”:这些设置显示仪表现在的值,本次不写入任何内容。)"),
            QStringLiteral("While this dialog was open the meter changed settings you "
                           "changed too:\n%1\n\nWrite your values over the meter's? (No: "
                           "these settings show what the meter holds now, and nothing is "
                           "written.)"),
            QStringLiteral("Pendant que cette fenêtre était ouverte, l'appareil a changé "
                           "des réglages que vous avez changés aussi :\n%1\n\nÉcrire vos "
                           "valeurs à la place des siennes ? (Non : ces réglages montrent "
                           "ce que l'appareil tient maintenant, et rien n'est écrit.)"))
            .arg(list));
    pFollowMeter(mine ? TConflictTake::Mine : TConflictTake::Meter, ADecide);
    // What is left in conflict on the other pages is still told.
    pShowConflicts(pFollowMeter());
    if (mine) return true;
    if (FOnStatus)
        FOnStatus(fLangText(QStringLiteral("没有写入:这些设置现在显示仪表保存的值:%1。"),
                            QStringLiteral("Nothing was written: these settings now show what "
                                           "the meter holds: %1."),
                            QStringLiteral("Rien n'a été écrit : ces réglages montrent "
                                           "maintenant ce que l'appareil tient : %1."))
                      .arg(list),
                  false);
    FrameZOR8SensorTempletData1->pHostWriteRefused();
    return false;
}
