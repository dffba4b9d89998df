// The general page follows what the meter holds while the dialog is open: its sampling interval,
// its name and its sensor types.

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <cstring>

#include "uAppDataDef.h"
#include "uBaseDefFunc.h"
#include "uCommonSensorFunc.h"
#include "uFrameZORGeneral.h"
#include "uListControls.h"
#include "uMeterText.h"
#include "uUICommonFunc.h"

QStringList TFrameZORGeneral::pFollowSampleRate(const TZOR8SampleRate& ANow, TConflictTake ATake) {
    const TQuiet quiet(FIsEnableModified);
    const std::vector<TBlockField> fields = {
        fField(0, sizeof(TZOR8SampleRate), gComponentTitleName.SetupSampleRate)};
    const TFollowed<TZOR8SampleRate> r = fFollow(FSampleRate, SampleRate(), ANow, fields, ATake);
    if (std::memcmp(&r.Base, &FSampleRate, sizeof r.Base) == 0) return r.Conflicts;
    FSampleRate = r.Base;
    // An interval the page does not offer is chosen by none of its items: the meter's goes back.
    if (r.fTaken(0))
        rgSampleRate->SetItemIndex(fGetItemIndexByChar(rgSampleRate, ANow.SampleRateCode));
    if (FHasRemain) pShowRemainData();
    return r.Conflicts;
}

QStringList TFrameZORGeneral::pFollowName(const QString& ANow, TConflictTake ATake) {
    if (ANow == FShownName) return {};
    const bool edited = fCompanyNameEdited();
    if (!edited || CompanyName() == ANow || ATake == TConflictTake::Meter) {
        SetCompanyName(ANow);
        return {};
    }
    if (ATake == TConflictTake::Keep) return {gComponentTitleName.SetupCompanyName};
    // The user's name goes over the one the meter holds now.
    FShownName = ANow;
    FNameFit->pSetMeterText(ANow);
    return {};
}

QStringList TFrameZORGeneral::pFollowTypes(const TSensorTypeSumData& ANow, TConflictTake ATake) {
    const TQuiet quiet(FIsEnableModified);
    using T = TSensorTypeSumData;
    const TComponentTitleName& t = gComponentTitleName;
    std::vector<TBlockField> fields = {
        fField(0, offsetof(T, SensorTypeData), t.SetupFormgbSensorType)};
    for (size_t i = 0; i < SENSOR_TYPE_MAX_NUM; ++i) {
        // Named by the type the user sees in the entry.
        const uint8_t id =
            (i < ClampedSensorTypeNum(FSensorTypes) ? FSensorTypes : ANow).SensorTypeData[i].ID;
        fields.push_back(fField(
            offsetof(T, SensorTypeData) + i * sizeof(TSensorTypeData), sizeof(TSensorTypeData),
            t.SetupFormgbSensorType + QStringLiteral(": ") + fGetSensorTypeName(FLanguageID, id)));
    }
    const TFollowed<T> r = fFollow(FMeterTypes, FSensorTypes, ANow, fields, ATake);
    FMeterTypes = r.Base;
    if (std::memcmp(&r.Mine, &FSensorTypes, sizeof(T)) == 0) return r.Conflicts;
    FSensorTypes = r.Mine;
    // The lists show the table as it now stands, the type chosen before still chosen.
    const uint8_t shown = cbbSensorType->currentIndex() >= 0 ? fGetSelectedChar(cbbSensorType) : 0;
    pFillSensorTypeList();
    {
        const QSignalBlocker block(cbbSensorType);
        const int at = fGetItemIndexByChar(cbbSensorType, shown);
        cbbSensorType->setCurrentIndex(at >= 0 ? at : (cbbSensorType->count() ? 0 : -1));
    }
    if (cbbSensorType->currentIndex() >= 0)
        pShowUnitClassesOf(fGetSelectedChar(cbbSensorType));
    else
        pClearItemData(cbbUnitClass);
    return r.Conflicts;
}
