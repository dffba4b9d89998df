#pragma once
// "General" tab of the setup frame: the organisation name, the sampling interval, the default
// unit class of each sensor type, and the recording time the meter's free space still holds.

#include <functional>

#include "uBlockFollow.h"
#include "uMeterControl.h"
#include "uSetupPage.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class TRadioGroup;

// The sensor-type table was edited: the meter and the new table.
using TOnSensorTypeModifyEvent =
    std::function<void(const QString& ACommID, const TSensorTypeSumData& AData)>;

class TFrameZORGeneral : public TSetupPage {
    Q_OBJECT
public:
    explicit TFrameZORGeneral(QWidget* AParent = nullptr);

    void SetLanguageID(int ALanguageID) { FLanguageID = ALanguageID; }
    // The page holds the meter's sampling interval, organisation name and sensor-type table.
    void pInit(const TSetupFacts& AFacts, const TZOR8MeterCurrentState& AState,
               const TSensorTypeSumData& ATypes);
    void pExit();
    // The sensor-type table as the page holds it (edited or not).
    const TSensorTypeSumData& SensorTypes() const { return FSensorTypes; }

    QString CompanyName() const;
    // The name the meter holds, shown whole (a name of the field's full 20 bytes too).
    void SetCompanyName(const QString& AName);
    // The characters of the typed name that do not fit the meter's 19 bytes (the page tells them
    // under the edit as they are typed); empty when the name fits or was not edited.
    QString fCompanyNameLeftOut() const;
    // The meter took AName: the edit's text is the user's, compared with this one from now on.
    void pCompanyNameWritten(const QString& AName) { FShownName = AName; }
    // The user changed the name shown: only then is it collected, cut to the 19 bytes a typed
    // name may have; otherwise the meter's bytes stay as they are.
    bool fCompanyNameEdited() const;
    // False, with what is wrong and where, when the name the user typed has a character the
    // meter's code page lacks.
    bool fCheckInput(QString& AProblem, QWidget*& AWhere) const;
    // The chosen interval; the meter's own while none of the offered ones is chosen.
    TZOR8SampleRate SampleRate() const;
    void SetSampleRate(const TZOR8SampleRate& ARate);
    // Sampling interval, organisation name (when edited) and sensor-type table into the record.
    void pGetParticalMeterControl(TMeterControl& AMeterControl) const;
    // The meter now holds the sampling interval ANow, the name ANow, the sensor types ANow:
    // what the user has not changed shows it; the names of what the user changed that the meter
    // changed too, otherwise (ATake decides them).
    QStringList pFollowSampleRate(const TZOR8SampleRate& ANow, TConflictTake ATake);
    QStringList pFollowName(const QString& ANow, TConflictTake ATake);
    QStringList pFollowTypes(const TSensorTypeSumData& ANow, TConflictTake ATake);

    // Free bytes the meter reported; shown with the recording time they hold.
    void SetRemainBytes(int64_t ABytes) {
        FRemainBytes = ABytes;
        FHasRemain = true;
    }
    void pShowRemainData();

    TOnSensorTypeModifyEvent FOnSensorTypeModifyEvent;

    QLineEdit* EditCompanyName = nullptr;
    TRadioGroup* rgSampleRate = nullptr;
    QComboBox* cbbSensorType = nullptr;
    QComboBox* cbbUnitClass = nullptr;
    QLabel* PanelHRemainBytes = nullptr;
    QLabel* PanelRemainTime = nullptr;

private:
    void pBuild();
    void pSetCaptions();
    void pFillSampleRates();
    // The sensor types of the page's table, none chosen.
    void pFillSensorTypeList();
    void pFillUnitClasses(uint8_t ASensorType);
    // The unit classes of the type, the type's default chosen.
    void pShowUnitClassesOf(uint8_t ASensorType);
    void cbbSensorTypeChange();
    void cbbUnitClassChange();

    QLabel* LabelCompanyName = nullptr;
    QGroupBox* gbBaseData = nullptr;
    QLabel* LabelRemainData = nullptr;
    QLabel* LabelAbort = nullptr;
    QGroupBox* gbSensorType = nullptr;
    QLabel* LabelSensorType = nullptr;
    QLabel* LabelDefaultUnitClass = nullptr;

    TSetupFacts FFacts;
    TZOR8SampleRate FSampleRate{};  // as the meter sent it
    TSensorTypeSumData FSensorTypes{};
    TSensorTypeSumData FMeterTypes{};  // as the meter sent them
    TFitNote* FNameFit = nullptr;
    int FLanguageID = 2;
    QString FShownName;  // the meter's name as the edit showed it
    int64_t FRemainBytes = 0;
    bool FHasRemain = false;  // the meter has reported its free space
};
