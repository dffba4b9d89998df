/*
 * Holds the editors' rules without widgets, working on the meter's wire tables: the buttons each
 * edit state allows, templet titles, bringing templets in line when the library or type table
 * changes, edits of the fixed-size model library, the check of what a meter took, and the
 * parameter-set rows. Each table is read only up to its clamped count (the Clamped* helpers).
 * Library edits keep the valid models packed from index 0 and set ModelLibNum to match. Add,
 * modify and delete check their input and return a TModelLibResult, which fModelLibResultText
 * turns into a message.
 */
#include "uSensorLibEdit.h"

#include <QStringList>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "uAppDataDef.h"
#include "uMeterText.h"
#include "uUnitConvert.h"

// ---------------------------------------------------------------------------------------------
// Templets

bool fCanDeleteTemplet(size_t ACount, int AShownIndex) {
    // A negative index means nothing is shown and is refused. With three templets, index 2 may be
    // deleted and index 1 may not; a single templet is never deletable.
    return ACount >= 2 && AShownIndex >= 0 && static_cast<size_t>(AShownIndex) == ACount - 1;
}

TEditButtons fTempletEditButtons(TEditState AState, size_t ACount, int AShownIndex) {
    TEditButtons b;
    switch (AState) {
        case isNoneNone:
            b.Save = false;
            b.Cancel = false;
            // Add depends only on room in the table; the shown index plays no part here.
            b.Add = ACount < SENSOR_TEMPLET_MAX_NUM;
            b.Del = false;
            break;
        // isEnableAdd returns every button empty, so the page keeps whatever it showed.
        case isEnableAdd:
            break;
        case isNew:
            b.Save = false;
            b.Cancel = true;
            b.Add = false;
            b.Del = false;
            b.SaveToMeter = false;
            break;
        case isEdit:
            b.Save = false;
            b.Cancel = true;
            b.Add = false;
            b.Del = fCanDeleteTemplet(ACount, AShownIndex);
            b.SaveToMeter = false;
            break;
    }
    return b;
}

QString fSensorTempletTitle(const TZOR8SensorTempletData& ATemplet) {
    const QString model = MeterTextToString(ATemplet.ModelName);
    // An empty model name gives the fixed title even when a serial number is present.
    if (model.isEmpty()) return QStringLiteral("New Sensor");
    const QString sn = MeterTextToString(ATemplet.SensorSN);
    // Model "X" with serial "12" gives "X(12)"; with no serial it gives just "X".
    return sn.isEmpty() ? model : model + QLatin1Char('(') + sn + QLatin1Char(')');
}

bool pRefreshChangedTemplets(TZOR8ArraySensorTempletSumData& ATemplets,
                             const TSensorTypeSumData& AOldTypes,
                             const TSensorModelLibSumData& AOldLib,
                             const TSensorTypeSumData& ATypes, const TSensorModelLibSumData& ALib) {
    bool changed = false;
    const size_t n = ClampedValidTempletNum(ATemplets);
    for (size_t i = 0; i < n; ++i) {
        TZOR8SensorTempletData& t = ATemplets.TempletData[i];
        // Derives the templet twice, from the old tables and from the new ones. Only a difference
        // between the two means the library change concerns this templet.
        TZOR8SensorTempletData was = t, now = t;
        pRefreshSensorTempletByLib(was, AOldTypes, AOldLib);
        pRefreshSensorTempletByLib(now, ATypes, ALib);
        // The old and new tables derive it the same way, so the meter's own bytes are kept even if
        // they differ from both.
        if (std::memcmp(&was, &now, sizeof now) == 0) continue;
        // The templet is replaced either way, but it counts as changed only if its stored bytes
        // actually differ from the new derivation.
        changed = changed || std::memcmp(&t, &now, sizeof now) != 0;
        t = now;
    }
    return changed;
}

namespace {

// The unit class a type shows in a type table; AKeep when the table does not hold the type.
uint8_t ShownUnitClass(const TSensorTypeSumData& ATypes, uint8_t AType, uint8_t AKeep) {
    uint8_t c = AKeep;
    fGetSensorTypeDefaultUnitClass(ATypes, AType, c);
    return c;
}

float MovedLimit(uint8_t AFrom, uint8_t ATo, float AValue) {
    float r = 0.0f;
    // A limit that cannot be converted becomes 0, not its old value.
    return fConvertUnitValue(AFrom, ATo, r, AValue) ? r : 0.0f;
}

}  // namespace

bool pMoveTempletsToChangedUnitClasses(TZOR8ArraySensorTempletSumData& ATemplets,
                                       const TSensorTypeSumData& AOldTypes,
                                       const TSensorTypeSumData& ATypes) {
    bool changed = false;
    const size_t n = ClampedValidTempletNum(ATemplets);
    for (size_t i = 0; i < n; ++i) {
        TZOR8SensorTempletData& t = ATemplets.TempletData[i];
        const TZOR8SensorTempletData was = t;
        // Each part only when its own type's class changed: the other keeps its bytes.
        const uint8_t from = t.SettingUnitClass;
        const uint8_t to = ShownUnitClass(ATypes, t.SensorTypeID, from);
        // Moves only when the type's class differs between the old and new tables and the templet
        // is not already in the new class. Example: templet in class 1, old table 1, new table 2,
        // so the limits convert from 1 to 2. If both tables say 2 while the templet holds 1,
        // nothing moves.
        if (ShownUnitClass(AOldTypes, t.SensorTypeID, from) != to && from != to) {
            t.SensorUpperLimit = MovedLimit(from, to, t.SensorUpperLimit);
            t.SensorLowerLimit = MovedLimit(from, to, t.SensorLowerLimit);
            t.SettingUnitClass = to;
        }
        // Without a relation the R fields are left untouched, whatever they hold.
        if (t.RelationType != relationtype::None) {
            const uint8_t rFrom = t.RSettingUnitClass;
            const uint8_t rTo = ShownUnitClass(ATypes, t.RSensorTypeID, rFrom);
            if (ShownUnitClass(AOldTypes, t.RSensorTypeID, rFrom) != rTo && rFrom != rTo) {
                t.RSensorUpperLimit = MovedLimit(rFrom, rTo, t.RSensorUpperLimit);
                t.RSensorLowerLimit = MovedLimit(rFrom, rTo, t.RSensorLowerLimit);
                t.RSettingUnitClass = rTo;
            }
        }
        // Whole-record byte comparison, so any converted limit or class marks a change.
        changed = changed || std::memcmp(&was, &t, sizeof t) != 0;
    }
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Model library

TEditButtons fModelEditButtons(TEditState AState, bool AOwnModel, bool AMayModify, bool ALibFull) {
    TEditButtons b;
    switch (AState) {
        case isNoneNone:
            b.Save = false;
            b.Cancel = false;
            // Adding needs both the meter's permission and a free slot.
            b.Add = AMayModify && !ALibFull;
            b.Del = false;
            break;
        case isEnableAdd:
            break;
        case isNew:
            // Unlike the templet page, a new model can be saved from the page itself.
            b.Save = true;
            b.Cancel = true;
            b.Add = false;
            b.Del = false;
            b.SaveToMeter = false;
            break;
        case isEdit:
            // Save, Cancel and Delete are offered only for models made on the PC; other models are
            // read-only here.
            b.Save = AOwnModel;
            b.Cancel = AOwnModel;
            b.Add = false;
            b.Del = AOwnModel;
            b.SaveToMeter = false;
            break;
    }
    return b;
}

QString fSensorModelName(const TSensorModelLibData& AModel) {
    return MeterTextToString(AModel.ModelName);
}

QString fModelLibResultText(TModelLibResult AResult, const QString& AName, int ALanguageID) {
    const auto text = [ALanguageID](const char16_t* AZh, const char16_t* AEn, const char16_t* AFr) {
        return fLangText(ALanguageID, QString::fromUtf16(AZh), QString::fromUtf16(AEn),
                         QString::fromUtf16(AFr));
    };
    switch (AResult) {
        case TModelLibResult::Full:
            return text(u"型号库已满(%1个).", u"The library is full (%1 models).",
                        u"La bibliothèque est pleine (%1 modèles).")
                .arg(SENSOR_MODEL_LIB_MAX_NUM);
        case TModelLibResult::DuplicateID:
            return text(u"型号ID已存在.", u"A model with this ID exists already.",
                        u"Un modèle avec cet identifiant existe déjà.");
        case TModelLibResult::DuplicateName:
            return text(u"型号名称[%1]已存在.", u"A model named [%1] exists already.",
                        u"Un modèle nommé [%1] existe déjà.")
                .arg(AName);
        case TModelLibResult::EmptyName:
            return text(u"型号名称不能为空.", u"The model name must not be empty.",
                        u"Le nom du modèle ne doit pas être vide.");
        case TModelLibResult::NotFound:
            return text(u"型号库中没有此型号.", u"The library holds no such model.",
                        u"La bibliothèque ne contient pas ce modèle.");
        // Ok falls through to the empty string.
        case TModelLibResult::Ok:
            break;
    }
    return QString();
}

namespace {

// Index of another valid model (not at AExcept) with that name; -1 when none.
int FindModelName(const TSensorModelLibSumData& ALib, const QString& AName, int AExcept) {
    // The names are compared exactly: "A " and "A" count as different, because trimming is applied
    // only to the emptiness test. AExcept -1 checks every model.
    const size_t n = ClampedModelLibNum(ALib);
    for (size_t i = 0; i < n; ++i)
        if (static_cast<int>(i) != AExcept && fSensorModelName(ALib.SensorModelData[i]) == AName)
            return static_cast<int>(i);
    return -1;
}

}  // namespace

TModelLibResult fAddSensorModel(TSensorModelLibSumData& ALib, const TSensorModelLibData& AModel) {
    const size_t n = ClampedModelLibNum(ALib);
    // The checks run in order, so a full library reports Full even for an empty or duplicate name.
    if (n >= SENSOR_MODEL_LIB_MAX_NUM) return TModelLibResult::Full;
    const QString name = fSensorModelName(AModel);
    // A name of only spaces counts as empty, but an accepted name is stored untrimmed.
    if (name.trimmed().isEmpty()) return TModelLibResult::EmptyName;
    if (FindSensorModelIndex(ALib, AModel.ModelID) >= 0) return TModelLibResult::DuplicateID;
    if (FindModelName(ALib, name, -1) >= 0) return TModelLibResult::DuplicateName;
    // The new model takes the first free slot, and the count grows by one.
    ALib.SensorModelData[n] = AModel;
    ALib.ModelLibNum = static_cast<uint16_t>(n + 1);
    return TModelLibResult::Ok;
}

TModelLibResult fModifySensorModelAt(TSensorModelLibSumData& ALib, size_t AIndex,
                                     const TSensorModelLibData& AModel) {
    // The index and the ID must both match, so a stale index after the list shifted is refused
    // rather than overwriting another model.
    if (AIndex >= ClampedModelLibNum(ALib) ||
        ALib.SensorModelData[AIndex].ModelID != AModel.ModelID)
        return TModelLibResult::NotFound;
    // A name the model has already is not the user's to mend: a meter in the field may hold it
    // empty or twice.
    const QString name = fSensorModelName(AModel);
    // An unchanged name skips both checks, so a name that is already empty or duplicated is kept.
    if (name != fSensorModelName(ALib.SensorModelData[AIndex])) {
        if (name.trimmed().isEmpty()) return TModelLibResult::EmptyName;
        if (FindModelName(ALib, name, static_cast<int>(AIndex)) >= 0)
            return TModelLibResult::DuplicateName;
    }
    ALib.SensorModelData[AIndex] = AModel;
    return TModelLibResult::Ok;
}

TModelLibResult fDeleteSensorModelAt(TSensorModelLibSumData& ALib, size_t AIndex) {
    const size_t n = ClampedModelLibNum(ALib);
    if (AIndex >= n) return TModelLibResult::NotFound;
    // With n=3 and index 0: slot 1 moves to 0, slot 2 moves to 1, slot 2 is zeroed and the count
    // becomes 2. Zeroing leaves no old bytes behind the count.
    for (size_t i = AIndex; i + 1 < n; ++i) ALib.SensorModelData[i] = ALib.SensorModelData[i + 1];
    ALib.SensorModelData[n - 1] = ZeroWireRecord<TSensorModelLibData>();
    ALib.ModelLibNum = static_cast<uint16_t>(n - 1);
    return TModelLibResult::Ok;
}

TModelLibResult fDeleteSensorModel(TSensorModelLibSumData& ALib, uint16_t AModelID) {
    const int at = FindSensorModelIndex(ALib, AModelID);
    if (at < 0) return TModelLibResult::NotFound;
    return fDeleteSensorModelAt(ALib, static_cast<size_t>(at));
}

TModelLibResult fAddFactorySensorModel(TSensorModelLibSumData& ALib) {
    // Checked before fAddSensorModel so that a factory model already present reports DuplicateID
    // even when the library is also full.
    if (FindSensorModelIndex(ALib, FACTORY_SENSOR_MODEL_ID) >= 0)
        return TModelLibResult::DuplicateID;
    return fAddSensorModel(ALib, FactorySensorModelLibData());
}

std::vector<TSensorModelLibData> fSensorModelRows(const TSensorModelLibSumData& ALib) {
    const size_t n = ClampedModelLibNum(ALib);
    // Copies only the first n entries; slots past the clamped count are ignored.
    return std::vector<TSensorModelLibData>(ALib.SensorModelData.begin(),
                                            ALib.SensorModelData.begin() + n);
}

namespace {

bool SameModel(const TSensorModelLibData& A, const TSensorModelLibData& B) {
    return std::memcmp(&A, &B, sizeof A) == 0;
}

QString ModelList(const std::vector<TSensorModelLibData>& AModels) {
    QStringList names;
    for (const TSensorModelLibData& m : AModels)
        names << QStringLiteral("%1 (%2)").arg(fSensorModelName(m)).arg(m.ModelID);
    return names.join(QStringLiteral(", "));
}

}  // namespace

TLibTakenDiff fCompareLibTaken(const TSensorModelLibSumData& ASent,
                               const TSensorModelLibSumData& AHeld) {
    // Models are matched byte for byte, each held one to one sent one: a library may hold two
    // models of one ID (a meter in the field), so an ID alone does not say which one is meant.
    const std::vector<TSensorModelLibData> sent = fSensorModelRows(ASent);
    const std::vector<TSensorModelLibData> held = fSensorModelRows(AHeld);
    std::vector<bool> matched(held.size(), false);
    TLibTakenDiff d;
    for (const TSensorModelLibData& m : sent) {
        size_t at = 0;
        while (at < held.size() && (matched[at] || !SameModel(m, held[at]))) ++at;
        if (at < held.size())
            matched[at] = true;
        else
            d.NotHeld.push_back(m);
    }
    // A model held under the ID of one not held (its other bytes) is named once, as not held.
    for (size_t i = 0; i < held.size(); ++i) {
        if (matched[i]) continue;
        const uint16_t id = held[i].ModelID;
        if (std::none_of(d.NotHeld.begin(), d.NotHeld.end(),
                         [id](const TSensorModelLibData& m) { return m.ModelID == id; }))
            d.NotSent.push_back(held[i]);
    }
    return d;
}

QString fLibNotTakenText(const TLibTakenDiff& ADiff) {
    QStringList out;
    // Each nonempty list adds one sentence, and the sentences are joined by a space. The text is
    // empty when the library was taken.
    if (!ADiff.NotHeld.empty())
        out << fLangText(QStringLiteral("仪表没有按发送的内容保存这些型号: %1。"),
                         QStringLiteral("It does not hold these models as they were sent: %1."),
                         QStringLiteral("Il ne contient pas ces modèles tels qu'envoyés : %1."))
                   .arg(ModelList(ADiff.NotHeld));
    if (!ADiff.NotSent.empty())
        out << fLangText(QStringLiteral("仪表仍保存着没有发送的型号: %1。"),
                         QStringLiteral("It still holds models that were not sent: %1."),
                         QStringLiteral("Il contient encore des modèles qui n'ont pas été "
                                        "envoyés : %1."))
                   .arg(ModelList(ADiff.NotSent));
    return out.join(QLatin1Char(' '));
}

// ---------------------------------------------------------------------------------------------
// Parameter sets

float fCalParamDisplayValue(float AValue, float ADefault) {
    // Negative values pass, however large; -infinity is not finite and gets the default.
    if (!std::isfinite(AValue) || AValue > CAL_PARAM_DISPLAY_MAX) return ADefault;
    return AValue;
}

float fCalParamDefault(size_t AIndex) {
    // Only A has a nonzero default; B to F default to 0.
    return AIndex == 0 ? CAL_PARAM_A_DEFAULT : 0.0f;
}

float fCalParamShown(const TSensorCalParam& ASet, size_t AIndex) {
    // AIndex must be below SENSOR_CAL_PARAM_VALUE_NUM, because the array is indexed unchecked.
    const float v = ASet.ParamValues[AIndex];
    return fCalParamDisplayValue(v, fCalParamDefault(AIndex));
}

float fCalcSensorKs(const TSensorCalParam& AParam) {
    // Uses the stored values, not the display rule, so a NaN or huge value carries into Ks.
    const float x = 25.0f;
    float power = 1.0f;
    float ks = 0.0f;
    // Builds each power of 25 as it goes: with A=1, B=0.01 and the rest 0, Ks = 1 + 0.25 = 1.25.
    for (size_t i = 0; i < SENSOR_CAL_PARAM_VALUE_NUM; ++i) {
        const float v = AParam.ParamValues[i];
        ks += v * power;
        power *= x;
    }
    return ks;
}

std::vector<TSetSensorCalParam> fLoadCalParamRows(const TSensorCalParamSum& ASum) {
    std::vector<TSetSensorCalParam> rows;
    const size_t n = ClampedParamNumber(ASum);
    rows.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        TSetSensorCalParam r;
        // Every load gives fresh braced keys, so a row's key holds only within one load.
        r.ID = QUuid::createUuid().toString(QUuid::WithBraces);
        r.theData = ASum.CalParams[i];
        rows.push_back(r);
    }
    return rows;
}

void pStoreCalParamRows(TSensorCalParamSum& ASum, const std::vector<TSetSensorCalParam>& ARows) {
    // Rows beyond the table's maximum are dropped. Entries past n are not cleared and keep their
    // old bytes, while ParamNumber hides them.
    const size_t n = std::min(ARows.size(), SENSOR_CAL_PARAM_MAX_NUM);
    for (size_t i = 0; i < n; ++i) ASum.CalParams[i] = ARows[i].theData;
    ASum.ParamNumber = static_cast<uint8_t>(n);
}
