/*
 * Edits the meter's sensor model library held in FPart. pSetMeterControl or pSetLibPart takes a
 * library part, clears the editors, fills the lists and shows the rows through FLibModel. Choosing
 * a row shows a model. It can be edited only when FPart.EM_ModifySensorLib is 1 and its ID is
 * self-defined. Save adds or changes the model in FPart.SensorModelLibSumData in memory and sets
 * FUnsent, and Save to meter hands the whole library to OnSensorModelLibModifyEvent.
 * FIsEnableModified stays off while code fills the editors, so the combo handlers act only on
 * changes the user makes.
 */
#include "uFrameZOR8SensorModel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "uCommonSensorFunc.h"
#include "uDictBLL.h"
#include "uMeterText.h"
#include "uNumberEdit.h"
#include "uPrompter.h"
#include "uSensorPageCommon.h"
#include "uUICommonFunc.h"

namespace {

// Decimals with which the four limits are shown.
constexpr int kLimitDecimals = 5;
// Source tag passed with every debug message.
const QString kTag = QStringLiteral("FrameZOR8SensorModel");
const QString kPrompt = QStringLiteral("提示");

QString IDText(uint16_t AID) {
    return QStringLiteral("传感器型号[") + QString::number(AID) + QLatin1Char(']');
}

// The message of "Add Factory Sensor" in the page's language.
QString FactoryAddText(int ALanguageID, bool AOk) {
    // English and French have their own texts; any other language ID gets the Chinese one.
    switch (ALanguageID) {
        case alEnglish:
            return AOk ? QStringLiteral("Add [kplk-20] to the instrument successfully .")
                       : QStringLiteral("Failed to add [kplk-20] to the instrument .");
        case alFrench:
            return AOk ? QStringLiteral("Ajouter [PlK - 20] à l 'instrument ")
                       : QStringLiteral("Impossible d'ajouter [KPLK-20] à l'instrument.");
        default:
            return AOk ? QStringLiteral("增加[KPLK-20]到仪表成功!")
                       : QStringLiteral("增加[KPLK-20]到仪表时失败!");
    }
}

}  // namespace

void TFrameZOR8SensorModel::pSetMeterControl(const TMeterControl& AMeterControl) {
    // Takes only the sensor model part of the meter's data.
    pSetLibPart(fSensorModelLibPart(AMeterControl));
}

void TFrameZOR8SensorModel::pSetLibPart(const TSensorModelLibPart& APart) {
    FPart = APart;
    // The editors are cleared first, so nothing of a model from the part before stays on screen.
    pClearEditors();
    pInit();
}

void TFrameZOR8SensorModel::pFillLists() {
    pFillSensorTypeCombo(cbbSensorType, FPart.SensorTypeSumData, FLanguageID);
    pFillSensorTypeCombo(cbbRelationSensorType, FPart.SensorTypeSumData, FLanguageID, true);
    pFillRelationTypeCombo(cbbRelationType, FLanguageID);
    cbbMaxRange->clear();
    QMap<int, QString> ranges;
    TArrayDict rows;
    // Uses the frame's own dictionary if it has one, else the global one. With neither, the range
    // list stays empty.
    if (TDictBLL* dict = FDictBLL ? FDictBLL : gDictBLL)
        dict->fGetDictDataByProgPID(rows, QStringLiteral("HotFlowDoubleRange"));
    for (const TBDict& r : rows) {
        // Each range shows as Name~Name2 with ValueChar as its data, and the grid receives the
        // same names keyed by ValueChar.
        const QString name = r.Name + QLatin1Char('~') + r.Name2;
        _CbbItemItemData d;
        d.i = r.ValueChar;
        cbbMaxRange->addItem(name, QVariant::fromValue(d));
        ranges.insert(r.ValueChar, name);
    }
    // No range is preselected; pShowModel selects the one of the model shown.
    cbbMaxRange->setCurrentIndex(-1);
    FLibModel->SetRangeNames(ranges);
}

void TFrameZOR8SensorModel::pInit() {
    // Stays false after this call, because pClearEditors inside pShowLibrary restores it. Only
    // pShowModel turns it on.
    FIsEnableModified = false;
    pFillLists();
    pShowLibrary();
}

bool TFrameZOR8SensorModel::fMayModify() const {
    return FPart.EM_ModifySensorLib == 1;
}

bool TFrameZOR8SensorModel::fLibFull() const {
    // Full means at SENSOR_MODEL_LIB_MAX_NUM models, as ClampedModelLibNum counts them.
    return ClampedModelLibNum(FPart.SensorModelLibSumData) >= SENSOR_MODEL_LIB_MAX_NUM;
}

void TFrameZOR8SensorModel::pShowLibrary() {
    FCurrentID = 0;
    FCurrentIndex = -1;
    PanelSensorModelSource->clear();
    pClearEditors();
    FLibModel->SetRows(fSensorModelRows(FPart.SensorModelLibSumData));
    FEditState = isNoneNone;
    // Without the right to modify, the edit buttons are hidden, not just disabled.
    for (QPushButton* b : {FBtnSave, FBtnCancel, FBtnNew, FBtnDel, FBtnSaveToMeter})
        b->setVisible(fMayModify());
    pApplyButtons(fModelEditButtons(isNoneNone, false, fMayModify(), fLibFull()));
    // Offered only from SENSOR_CAL_PARAM_MIN_SOFT_VERSION of the meter software, and only while
    // the factory model ID is missing from the library.
    FBtnAddFactorySensor->setVisible(
        FPart.MeterSoftVersion >= SENSOR_CAL_PARAM_MIN_SOFT_VERSION &&
        FindSensorModelIndex(FPart.SensorModelLibSumData, FACTORY_SENSOR_MODEL_ID) < 0);
}

void TFrameZOR8SensorModel::pApplyButtons(const TEditButtons& AButtons) {
    pApplyEditButtons(AButtons, FBtnSave, FBtnCancel, FBtnNew, FBtnDel, FBtnSaveToMeter);
}

void TFrameZOR8SensorModel::pClearEditors() {
    // The flag is off while the combos go to -1, so their handlers do nothing, and then it returns
    // to the caller's state.
    const bool was = FIsEnableModified;
    FIsEnableModified = false;
    FThisSensorLibData = ZeroWireRecord<TSensorModelLibData>();
    PanelModelID->clear();
    EditSensorModuleName->clear();
    for (TNumberEdit* e :
         {EditSensorUpperLimit, EditSensorLowerLimit, EditRSensorUpperLimit, EditRSensorLowerLimit})
        e->pClearValue();
    for (QComboBox* c :
         {cbbSensorType, cbbMaxRange, cbbRelationType, cbbRelationSensorType, cbbRelationSensor})
        c->setCurrentIndex(-1);
    cbbRelationSensor->clear();
    FUnit->pClear();
    FRUnit->pClear();
    pEnableEditors(false);
    FIsEnableModified = was;
}

void TFrameZOR8SensorModel::pEnableEditors(bool AEnabled) {
    EditSensorModuleName->setEnabled(AEnabled);
    cbbSensorType->setEnabled(AEnabled);
    cbbMaxRange->setEnabled(AEnabled);
    EditSensorUpperLimit->setEnabled(AEnabled);
    EditSensorLowerLimit->setEnabled(AEnabled);
    // Only a heat-flux sensor has a relation sensor.
    pEnableRelation(AEnabled && FThisSensorLibData.SensorTypeID == sensortype::HeatFlux);
}

void TFrameZOR8SensorModel::pEnableRelation(bool AEnabled) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{cbbRelationType, cbbRelationSensorType, cbbRelationSensor,
                                         EditRSensorUpperLimit, EditRSensorLowerLimit})
        w->setEnabled(AEnabled);
}

void TFrameZOR8SensorModel::pShowModel(const TSensorModelLibData& AModel) {
    FIsEnableModified = false;
    FThisSensorLibData = AModel;
    // A second copy is kept unchanged: fReadEditors compares the edited type with it. FShownName
    // is taken from the box after setText, so it matches what the box holds even when the name was
    // cut.
    FShownSensorLibData = AModel;
    const TSensorModelLibData& m = FThisSensorLibData;
    PanelModelID->setText(QString::number(m.ModelID));
    EditSensorModuleName->setText(MeterTextToString(m.ModelName));
    FShownName = EditSensorModuleName->text();  // a name of ten bytes shows cut to the box
    pSelectItemByInt(cbbSensorType, m.SensorTypeID);
    pSelectItemByInt(cbbMaxRange, m.DefaultRangeID);
    pSelectItemByInt(cbbRelationType, m.RelationType);
    pSelectItemByInt(cbbRelationSensorType, m.RelationSensorTypeID);
    // The relation sensor list is filled for the model's relation type before its sensor is
    // selected; otherwise the ID could not be found.
    pFillSensorModelCombo(cbbRelationSensor, FPart.SensorModelLibSumData, m.RelationSensorTypeID);
    pSelectItemByInt(cbbRelationSensor, m.RelationSensorID);
    EditSensorUpperLimit->pSetValue(m.UpperLimitValue, kLimitDecimals);
    EditSensorLowerLimit->pSetValue(m.LowerLimitValue, kLimitDecimals);
    EditRSensorUpperLimit->pSetValue(m.RUpperLimitValue, kLimitDecimals);
    EditRSensorLowerLimit->pSetValue(m.RLowerLimitValue, kLimitDecimals);
    FUnit->pSetUnitClass(fGetDefaultUnitClassBySensorType(m.SensorTypeID));
    pShowRelationUnit();
    FIsEnableModified = true;
}

void TFrameZOR8SensorModel::pShowRelationUnit() {
    const int relation = fGetSelectedInt(cbbRelationType);
    const int type = fGetSelectedInt(cbbRelationSensorType);
    if (relation == relationtype::Enabled || relation == relationtype::Forced)
        FRUnit->pSetUnitClass(fGetDefaultUnitClassBySensorType(uint8_t(std::max(type, 0))));
    else
        FRUnit->pClear();
}

void TFrameZOR8SensorModel::pSetAccess(uint16_t AModelID, TEditState AState) {
    const TAppStateName& state = fGetAppStateName(FLanguageID);
    // Editors unlock only for self-defined IDs; factory models are shown read-only even with the
    // right to modify.
    const bool own = IsSelfDefSensorModelID(AModelID);
    PanelSensorModelSource->setText(own ? state.sSourceSelfDef : state.sSourceFactorySet);
    FEditState = AState;
    if (!fMayModify()) {
        for (QPushButton* b : {FBtnSave, FBtnCancel, FBtnNew, FBtnDel, FBtnSaveToMeter}) b->hide();
        pEnableEditors(false);
        return;
    }
    pEnableEditors(own);
    pApplyButtons(fModelEditButtons(AState, own, true, fLibFull()));
}

void TFrameZOR8SensorModel::OnGridRowClick(int ARow) {
    const auto& rows = FLibModel->Rows();
    if (ARow < 0 || ARow >= int(rows.size())) return;
    // A copy of the row: the model shown and FThisSensorLibData do not change when the grid's rows
    // do.
    const TSensorModelLibData m = rows[static_cast<size_t>(ARow)];
    FCurrentID = m.ModelID;
    FCurrentIndex = ARow;  // the row, not the ID: a meter in the field may repeat an ID
    pShowModel(m);
    pSetAccess(m.ModelID, isEdit);
}

void TFrameZOR8SensorModel::OnSensorTypeChanged() {
    if (!FIsEnableModified) return;
    const int type = fGetSelectedInt(cbbSensorType);
    // Ignores changes made while code fills the editors, and a change back to the type already
    // held.
    if (type < 0 || type == FThisSensorLibData.SensorTypeID) return;
    FIsEnableModified = false;
    FThisSensorLibData.SensorTypeID = static_cast<uint8_t>(type);
    const bool heatFlux = type == sensortype::HeatFlux;
    // A heat-flux model is offered temperature sensors as its relation; any other type gets the
    // None list. The flag is off so these combo changes do not call the relation handler.
    const uint8_t relationType = heatFlux ? sensortype::Temperature : sensortype::None;
    pSelectItemByInt(cbbRelationSensorType, relationType);
    pFillSensorModelCombo(cbbRelationSensor, FPart.SensorModelLibSumData, relationType);
    if (heatFlux) pSelectItemByInt(cbbRelationSensor, FThisSensorLibData.RelationSensorID);
    pEnableRelation(heatFlux);
    FUnit->pSetUnitClass(fGetDefaultUnitClassBySensorType(uint8_t(type)));
    pShowRelationUnit();
    FIsEnableModified = true;
}

void TFrameZOR8SensorModel::OnRelationSensorTypeChanged() {
    if (!FIsEnableModified) return;
    const int type = fGetSelectedInt(cbbRelationSensorType);
    FIsEnableModified = false;
    pFillSensorModelCombo(cbbRelationSensor, FPart.SensorModelLibSumData,
                          uint8_t(std::max(type, 0)));
    // A new relation type takes the first sensor of its list, if there is one.
    if (cbbRelationSensor->count() > 0) cbbRelationSensor->setCurrentIndex(0);
    pShowRelationUnit();
    FIsEnableModified = true;
}

void TFrameZOR8SensorModel::OnBtnNewClick() {
    // The new model gets the next self-defined ID, no type and range 1, and it enters the library
    // only on Save.
    if (!fMayModify() || fLibFull()) return;
    auto m = ZeroWireRecord<TSensorModelLibData>();
    m.ModelID = NextSelfDefSensorModelID(FPart.SensorModelLibSumData);
    m.SensorTypeID = sensortype::None;
    m.DefaultRangeID = 1;
    m.RelationType = relationtype::None;
    // A row clicked before is no longer the one shown: Delete has nothing to act on.
    FCurrentID = 0;
    FCurrentIndex = -1;
    pShowModel(m);
    pSetAccess(m.ModelID, isNew);
}

bool TFrameZOR8SensorModel::fReadEditors(TSensorModelLibData& AModel) {
    AModel = FThisSensorLibData;
    // Heat flux is decided by the combo, or by the record when no type is selected.
    const bool heatFlux =
        fGetSelectedInt(cbbSensorType) == sensortype::HeatFlux ||
        (fGetSelectedInt(cbbSensorType) < 0 && AModel.SensorTypeID == sensortype::HeatFlux);
    std::vector<std::pair<TNumberEdit*, QString TComponentTitleName::*>> limits = {
        {EditSensorUpperLimit, &TComponentTitleName::SLIB_LabelSensorUpperLimit},
        {EditSensorLowerLimit, &TComponentTitleName::SLIB_LabelSensorLowerLimit}};
    if (heatFlux) {
        limits.push_back(
            {EditRSensorUpperLimit, &TComponentTitleName::SLIB_LabelRSensorUpperLimit});
        limits.push_back(
            {EditRSensorLowerLimit, &TComponentTitleName::SLIB_LabelRSensorLowerLimit});
    }
    // Every limit is checked before anything is written: each must be kept or typed as a number.
    // The relation limits are checked only for heat flux.
    for (const auto& [edit, title] : limits) {
        if (float v = 0.0f; edit->fKeptOrTyped(v)) continue;
        pTellNotANumber(this, fCaptionName(title), edit->text());
        edit->setFocus();
        return false;
    }
    if (const int v = fGetSelectedInt(cbbSensorType); v >= 0) AModel.SensorTypeID = uint8_t(v);
    if (const int r = fGetSelectedInt(cbbMaxRange); r >= 0) AModel.DefaultRangeID = uint8_t(r);
    // A name left as shown keeps the meter's bytes (all ten of them, blanks included).
    if (EditSensorModuleName->text() != FShownName &&
        !fStoreMeterText(this, EditSensorModuleName->text().trimmed(), AModel.ModelName,
                         {QStringLiteral("型号名称"), QStringLiteral("model name"),
                          QStringLiteral("nom du modèle")})) {
        EditSensorModuleName->setFocus();
        return false;
    }
    // A limit that cannot be read keeps the value of the record, but the check above has already
    // refused such a limit.
    auto number = [](TNumberEdit* AEdit, float AKeep) {
        float v = AKeep;
        return AEdit->fKeptOrTyped(v) ? v : AKeep;
    };
    AModel.UpperLimitValue = number(EditSensorUpperLimit, AModel.UpperLimitValue);
    AModel.LowerLimitValue = number(EditSensorLowerLimit, AModel.LowerLimitValue);
    // The relation fields are read only for a heat-flux model.
    if (AModel.SensorTypeID == sensortype::HeatFlux) {
        if (const int v = fGetSelectedInt(cbbRelationType); v >= 0)
            AModel.RelationType = uint8_t(v);
        if (const int v = fGetSelectedInt(cbbRelationSensorType); v >= 0)
            AModel.RelationSensorTypeID = uint8_t(v);
        if (const int v = fGetSelectedInt(cbbRelationSensor); v >= 0)
            AModel.RelationSensorID = uint16_t(v);
        AModel.RUpperLimitValue = number(EditRSensorUpperLimit, AModel.RUpperLimitValue);
        AModel.RLowerLimitValue = number(EditRSensorLowerLimit, AModel.RLowerLimitValue);
    } else if (AModel.SensorTypeID != FShownSensorLibData.SensorTypeID) {
        // A model made another type than heat flux keeps no relation (its controls are locked);
        // one that stays of its type keeps the relation bytes it has, whatever they are.
        AModel.RelationType = relationtype::None;
        AModel.RelationSensorTypeID = sensortype::None;
        AModel.RelationSensorID = 0;
        AModel.RUpperLimitValue = 0.0f;
        AModel.RLowerLimitValue = 0.0f;
    }
    return true;
}

void TFrameZOR8SensorModel::OnBtnSaveClick() {
    const bool adding = FEditState == isNew;
    // Saving needs a new model, or a self-defined one being edited; a factory model shown
    // read-only cannot be saved.
    if (!adding && !(FEditState == isEdit && IsSelfDefSensorModelID(FThisSensorLibData.ModelID)))
        return;
    TSensorModelLibData m{};
    if (!fReadEditors(m)) return;
    TSensorModelLibSumData& lib = FPart.SensorModelLibSumData;
    // A change goes by row index, since IDs may repeat; with no row chosen, the result is
    // NotFound.
    const TModelLibResult r =
        adding ? fAddSensorModel(lib, m)
               : (FCurrentIndex < 0 ? TModelLibResult::NotFound
                                    : fModifySensorModelAt(lib, size_t(FCurrentIndex), m));
    const bool ok = r == TModelLibResult::Ok;
    const QString text =
        IDText(m.ModelID) +
        (adding ? (ok ? QStringLiteral("添加成功!") : QStringLiteral("添加失败!"))
                : (ok ? QStringLiteral("修改成功!") : QStringLiteral("修改失败!")));
    const QString why = fModelLibResultText(r, fSensorModelName(m), FLanguageID);
    pDebug(ok ? clr::Navy : clr::Maroon, why.isEmpty() ? text : text + QLatin1Char(' ') + why);
    // The same text goes to the debug log and to the user, with the reason added when
    // fModelLibResultText gives one.
    pTell(why.isEmpty() ? text : text + QLatin1Char('\n') + why);
    if (!ok) return;
    // On success the library is shown again, which drops the selection and the editors, and it
    // waits to be sent to the meter.
    pShowLibrary();
    FUnsent = true;
    FBtnSaveToMeter->setEnabled(true);
}

void TFrameZOR8SensorModel::OnBtnDelClick() {
    // Only a self-defined model chosen from the grid can be deleted, and only with the right to
    // modify.
    if (FCurrentIndex < 0 || !IsSelfDefSensorModelID(FCurrentID) || !fMayModify()) return;
    const uint16_t id = FCurrentID;
    const size_t at = size_t(FCurrentIndex);
    if (!Prompter().Question(this, kPrompt,
                             QStringLiteral("是否执行") + IDText(id) + QStringLiteral("删除操作?"),
                             TPromptButtons::OkCancel))
        return;
    // The ID at the row is checked again after the question, so a library that changed under the
    // chosen row is not deleted from.
    const bool ok = FPart.SensorModelLibSumData.SensorModelData[at].ModelID == id &&
                    fDeleteSensorModelAt(FPart.SensorModelLibSumData, at) == TModelLibResult::Ok;
    const QString text =
        IDText(id) + (ok ? QStringLiteral("删除成功!") : QStringLiteral("删除失败!"));
    pDebug(ok ? clr::Navy : clr::Maroon, text);
    pTell(text);
    if (!ok) return;
    pShowLibrary();
    FUnsent = true;
    FBtnSaveToMeter->setEnabled(true);
}

void TFrameZOR8SensorModel::OnBtnCancelClick() {
    FCurrentID = 0;
    FCurrentIndex = -1;
    pClearEditors();
    FEditState = isNoneNone;
    // Back to the idle buttons; the library is left as it was.
    pApplyButtons(fModelEditButtons(isNoneNone, false, fMayModify(), fLibFull()));
}

void TFrameZOR8SensorModel::OnBtnSaveToMeterClick() {
    // The library in memory, with every change saved since, goes in one piece; FUnsent is cleared
    // even without a handler.
    if (OnSensorModelLibModifyEvent)
        OnSensorModelLibModifyEvent(FPart.CommID, FPart.SensorModelLibSumData);
    FUnsent = false;
    FBtnSaveToMeter->setEnabled(false);
}

void TFrameZOR8SensorModel::OnBtnAddFactorySensorClick() {
    // Tried once: the button stays disabled even after a failure. On success the library goes to
    // the meter at once, with no Save to meter.
    const bool ok = fAddFactorySensorModel(FPart.SensorModelLibSumData) == TModelLibResult::Ok;
    pTell(FactoryAddText(FLanguageID, ok));
    FBtnAddFactorySensor->setEnabled(false);
    if (!ok) return;
    pShowLibrary();
    if (OnSensorModelLibModifyEvent)
        OnSensorModelLibModifyEvent(FPart.CommID, FPart.SensorModelLibSumData);
    FUnsent = false;
}

void TFrameZOR8SensorModel::pTell(const QString& AText) {
    Prompter().Information(this, kPrompt, AText);
}

// Without a handler the message is dropped.
void TFrameZOR8SensorModel::pDebug(TColor AColor, const QString& AText) {
    if (OnShowDebugMsg) OnShowDebugMsg(AColor, kTag, AText);
}
