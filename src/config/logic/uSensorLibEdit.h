#pragma once
// The rules of the three sensor-library editors (templets, model library, parameter sets by
// serial number), free of widgets: edit states and the buttons they allow, the display rule of
// parameter values, the sensitivity of a factory sensor, the titles of templets, and the edits of
// the library and parameter tables with their limits.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "uSensorLibDef.h"

// ---- Events between the editors and the page that hosts them ----

// A button of a settings page (its identifier: 1 the Enter of the channel and templet pages).
using TBtnEnterEvent = std::function<void(int32_t AID)>;
namespace btnenter {
inline constexpr int32_t Enter = 1;          // "Save To Meter" of the templet page
inline constexpr int32_t PushTemplets = 11;  // push button of the templet page (other hosts)
}  // namespace btnenter
using TZOR8SensorTempletModifyEvent = std::function<void(const TZOR8SensorTempletChangedData&)>;
using TZOR8SensorTempletSumDataChangedEvent =
    std::function<void(const TZOR8ArraySensorTempletSumData&)>;
using TOnSensorModelLibModifyEvent =
    std::function<void(const QString& ACommID, const TSensorModelLibSumData& ALib)>;
using TOnSensorCalParamModifyEvent =
    std::function<void(const QString& ACommID, const TSensorCalParamSum& ASensorCalParams)>;

// Edit state of the list editors.
enum TEditState : int32_t {
    isNoneNone = 0,   // nothing being edited
    isEnableAdd = 1,  // (kept for other hosts; changes no button)
    isNew = 2,        // an entry was just added
    isEdit = 3,       // an entry is selected
};

// Which buttons a state enables; an empty optional leaves that button as it is.
struct TEditButtons {
    std::optional<bool> Save;
    std::optional<bool> Cancel;
    std::optional<bool> Add;
    std::optional<bool> Del;
    std::optional<bool> SaveToMeter;
    bool operator==(const TEditButtons&) const = default;
};

// ---- Templets ----

// Buttons of the templet page. ACount templets exist; AShownIndex is the list index of the shown
// one. Add is offered only while the table has room; Delete only on the last of at least two.
TEditButtons fTempletEditButtons(TEditState AState, size_t ACount, int AShownIndex);

// Delete is allowed on the shown templet: at least two exist and it is the last.
bool fCanDeleteTemplet(size_t ACount, int AShownIndex);

// List title of a templet: its model name, then "(" + serial number + ")" when it has one;
// "New Sensor" when the model name is empty.
QString fSensorTempletTitle(const TZOR8SensorTempletData& ATemplet);

// ---- Model library ----

// Buttons of the model page. AOwnModel: the shown model was made on the PC (ID 1000 or more).
// AMayModify: the meter allows library changes. ALibFull: the library holds all it can.
TEditButtons fModelEditButtons(TEditState AState, bool AOwnModel, bool AMayModify, bool ALibFull);

enum class TModelLibResult {
    Ok,
    Full,           // the library holds SENSOR_MODEL_LIB_MAX_NUM models
    DuplicateID,    // another model has the ID
    DuplicateName,  // another model has the name
    EmptyName,
    NotFound,  // no model with the ID
};

// The templets a new library or sensor type table derives otherwise than the old ones did (their
// model or relation model changed, came or went, or the unit class of their type did) are
// derived from the new ones; every other templet keeps its bytes, as a meter's templet may differ
// from what its library entry gives. True when a templet changed.
bool pRefreshChangedTemplets(TZOR8ArraySensorTempletSumData& ATemplets,
                             const TSensorTypeSumData& AOldTypes,
                             const TSensorModelLibSumData& AOldLib,
                             const TSensorTypeSumData& ATypes, const TSensorModelLibSumData& ALib);
// A change of types' unit classes alone: the templets of a type whose unit class changed move into
// it (their unit classes and the limits in them, their relation's too); nothing else of theirs is
// derived again. True when a templet changed.
bool pMoveTempletsToChangedUnitClasses(TZOR8ArraySensorTempletSumData& ATemplets,
                                       const TSensorTypeSumData& AOldTypes,
                                       const TSensorTypeSumData& ATypes);

// Name of a model as a text (up to its first NUL).
QString fSensorModelName(const TSensorModelLibData& AModel);
// Why an edit of the library was refused, in language ALanguageID, AName the model's name;
// empty for Ok.
QString fModelLibResultText(TModelLibResult AResult, const QString& AName, int ALanguageID);

// Appends a new model; refused when full or when its ID or name is taken or its name is empty.
TModelLibResult fAddSensorModel(TSensorModelLibSumData& ALib, const TSensorModelLibData& AModel);
// Replaces the model at library index AIndex, the one the user chose: a meter in the field may
// hold two models of one ID, and the other one stays as it is. Refused when AIndex holds no valid
// model or one of another ID, or when the name changed to one another model has or to an empty
// one (a name the model has already is taken as it is).
TModelLibResult fModifySensorModelAt(TSensorModelLibSumData& ALib, size_t AIndex,
                                     const TSensorModelLibData& AModel);
// Removes the model at library index AIndex; later models move up one place, each whole.
TModelLibResult fDeleteSensorModelAt(TSensorModelLibSumData& ALib, size_t AIndex);
// Removes the first model with that ID.
TModelLibResult fDeleteSensorModel(TSensorModelLibSumData& ALib, uint16_t AModelID);
// Appends the factory model once.
TModelLibResult fAddFactorySensorModel(TSensorModelLibSumData& ALib);

// The valid models in library order.
std::vector<TSensorModelLibData> fSensorModelRows(const TSensorModelLibSumData& ALib);

// A library written against the one its acknowledgement says the meter holds: the models sent
// that the meter does not hold as sent (missing or with other bytes), and the models it holds
// that were not sent. The meter took the library when both are empty.
struct TLibTakenDiff {
    std::vector<TSensorModelLibData> NotHeld;
    std::vector<TSensorModelLibData> NotSent;
    bool fTaken() const { return NotHeld.empty() && NotSent.empty(); }
};
TLibTakenDiff fCompareLibTaken(const TSensorModelLibSumData& ASent,
                               const TSensorModelLibSumData& AHeld);
// What the meter did not take, in the program's language, the models named as "NAME (ID)".
QString fLibNotTakenText(const TLibTakenDiff& ADiff);

// ---- Parameter sets by serial number ----

inline constexpr float CAL_PARAM_DISPLAY_MAX = 10000.0f;

// A stored parameter value as the set dialog takes it: ADefault when the value is NaN, infinite
// or above 10000, otherwise the value (10000 itself and any value below it pass).
float fCalParamDisplayValue(float AValue, float ADefault);
// The default of parameter AIndex (0 = A): 1.0 for A, 0 for B .. F.
float fCalParamDefault(size_t AIndex);

// Sensitivity Ks of a factory sensor from its set, in single precision:
// A + B·25 + C·25² + D·25³ + E·25⁴ + F·25⁵.
float fCalcSensorKs(const TSensorCalParam& AParam);

// One set in the set dialog: its row key and the set.
struct TSetSensorCalParam {
    QString ID;
    TSensorCalParam theData{};
};

// Rows of the set dialog from a table: at most 20, each with a new key and the set as stored.
// The display rule shapes only what is shown (fCalParamShown): a set the user does not edit goes
// back with the meter's bytes, a value above 10000 or NaN included.
std::vector<TSetSensorCalParam> fLoadCalParamRows(const TSensorCalParamSum& ASum);
// Parameter AIndex of ASet as the dialog shows it (the display rule with its default).
float fCalParamShown(const TSensorCalParam& ASet, size_t AIndex);
// The rows written back in table order: row n fills entry n with its set whole (a set that moves
// up takes its own reserved bytes along; a new one has them zero), ParamNumber := the rows taken
// (at most 20); the head otherwise stays as loaded.
void pStoreCalParamRows(TSensorCalParamSum& ASum, const std::vector<TSetSensorCalParam>& ARows);
