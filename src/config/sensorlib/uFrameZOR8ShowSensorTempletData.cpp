/*
 * Shows one sensor templet, read-only, in two group boxes side by side: the sensor on the left,
 * and its relation sensor with six parameters A to F on the right. The frame keeps its own copy of
 * the sensor library part in FPart. pSetMeterControl fills that copy and the type combos. The
 * later setters and events each replace one table of it and call pShowAgain. pShowTempletDataByID
 * picks a templet by its ID and remembers that ID, so a modification event redisplays only the
 * templet on show. The names put in the combos follow FLanguageID as it is when pInit and
 * pSetMeterControl run.
 */
#include "uFrameZOR8ShowSensorTempletData.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

#include "uAppDataDef.h"
#include "uBaseDefFunc.h"
#include "uCommonSensorFunc.h"
#include "uMeterText.h"
#include "uNumberEdit.h"
#include "uPageWidgets.h"
#include "uSensorLibEdit.h"
#include "uSensorPageCommon.h"
#include "uSetupRules.h"

namespace {

// Decimal places passed to fFormatEditNumber for parameters A to F only; every other number uses
// its default.
constexpr int kParamDecimals = 10;

}  // namespace

TFrameZOR8ShowSensorTempletData::TFrameZOR8ShowSensorTempletData(QWidget* AParent)
    : QWidget(AParent) {
    setObjectName(QStringLiteral("FrameZOR8ShowSensorTempletData"));
    // pSetCaptions needs the caption labels that pBuild creates and collects in FCaptions, so it
    // must come after.
    pBuild();
    pSetCaptions();
}

void TFrameZOR8ShowSensorTempletData::pBuild() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    gbSensor = Named(new QGroupBox(this), "gbSensorList");
    gbRelation = Named(new QGroupBox(this), "gbRelationSensor");
    auto* left = new QGridLayout(gbSensor);
    auto* right = new QGridLayout(gbRelation);
    // Adds a caption label, appended to FCaptions in call order, and beside it either AValue or a
    // new value panel. It returns the new panel, or nullptr when AValue was given. pSetCaptions
    // pairs captions with texts and widgets by that order, so a new row must go into both of its
    // arrays at the matching place.
    auto panel = [&](QGridLayout* AGrid, int ARow, const char* AName, QWidget* AValue = nullptr,
                     int ACol = 0) {
        auto* caption = new QLabel(AGrid->parentWidget());
        FCaptions << caption;
        QLabel* value = nullptr;
        if (!AValue)
            AValue = value = MakeValuePanel(AGrid->parentWidget(), QString::fromLatin1(AName));
        AGrid->addWidget(caption, ARow, ACol);
        AGrid->addWidget(AValue, ARow, ACol + 1);
        return value;
    };
    cbbSensorType = Named(new QComboBox(gbSensor), "cbbSensorType");
    cbbRelationType = Named(new QComboBox(gbRelation), "cbbRelationType");
    cbbRSensorType = Named(new QComboBox(gbRelation), "cbbRSensorType");
    // The combos only display the templet's values; nothing here edits them.
    for (QComboBox* c : {cbbSensorType, cbbRelationType, cbbRSensorType}) c->setEnabled(false);
    FCoefficientUnit = Named(new TUnitLabel(gbSensor), "PanelCoefficientUnit");
    FUnit = Named(new TUnitLabel(gbSensor), "PanelUnit");
    FRUnit = Named(new TUnitLabel(gbRelation), "PanelRUnit");

    PanelTitle = panel(left, 0, "PanelTitle");
    panel(left, 1, "", cbbSensorType);
    PanelModel = panel(left, 2, "PanelModel");
    PanelSN = panel(left, 3, "PanelSN");
    PanelSensitivity = panel(left, 4, "PanelSensitivity");
    left->addWidget(FCoefficientUnit, 4, 2);
    PanelUpper = panel(left, 5, "PanelUpper");
    PanelLower = panel(left, 6, "PanelLower");
    panel(left, 7, "", FUnit);
    left->setColumnStretch(1, 1);

    panel(right, 0, "", cbbRelationType);
    panel(right, 1, "", cbbRSensorType);
    PanelRelationModel = panel(right, 2, "PanelRelationModel");
    PanelRUpper = panel(right, 3, "PanelRUpper");
    PanelRLower = panel(right, 4, "PanelRLower");
    panel(right, 5, "", FRUnit);
    // The letter captions A to F are made directly and not through panel, so they stay out of
    // FCaptions and out of its 14-entry pairing.
    for (int k = 0; k < 6; ++k) {
        PanelParams[size_t(k)] =
            MakeValuePanel(gbRelation, QStringLiteral("PanelP%1").arg(QChar('A' + k)));
        auto* caption = new QLabel(QString(QChar('A' + k)), gbRelation);
        right->addWidget(caption, k, 2);
        right->addWidget(PanelParams[size_t(k)], k, 3);
    }
    right->setColumnStretch(1, 1);
    right->setColumnStretch(3, 1);
    row->addWidget(gbSensor, 1);
    row->addWidget(gbRelation, 1);
}

void TFrameZOR8ShowSensorTempletData::pSetCaptions() {
    const TComponentTitleName& t = gComponentTitleName;
    gbSensor->setTitle(t.SetupFormgbSensorList);
    gbRelation->setTitle(t.SetupRelationSensor);
    const QString texts[] = {t.SetupFormLabelSelectedSensor,
                             t.SetupFormLabelSensorType,
                             t.SetupFormLabelModel,
                             t.SetupFormLabelSN,
                             t.SetupFormLabelSensitivity,
                             t.SetupSensorUpperLimit,
                             t.SetupSensorLowerLimit,
                             t.SetupSensorUnit,
                             t.SetupRelationType,
                             t.SetupFormLabelRSensorType,
                             t.SetupRelationSensorModel,
                             t.SetupSensorUpperLimit,
                             t.SetupSensorLowerLimit,
                             t.SetupSensorUnit};
    // The two unit rows have no value widget paired with their caption here.
    QWidget* values[] = {PanelTitle,       cbbSensorType,  PanelModel,         PanelSN,
                         PanelSensitivity, PanelUpper,     PanelLower,         nullptr,
                         cbbRelationType,  cbbRSensorType, PanelRelationModel, PanelRUpper,
                         PanelRLower,      nullptr};
    // The bound keeps the index inside both 14-entry arrays even if FCaptions held more labels.
    for (int i = 0; i < FCaptions.size() && i < 14; ++i)
        SetCaption(FCaptions[i], values[i], texts[i]);
    for (int k = 0; k < 6; ++k) PanelParams[size_t(k)]->setAccessibleName(QString(QChar('A' + k)));
}

void TFrameZOR8ShowSensorTempletData::pInit() {
    pSetCaptions();
    cbbRelationType->clear();
    // Relation types 0 to 2 are added in order, so a combo index equals the relation type value;
    // pShow relies on this.
    for (uint8_t r = 0; r <= 2; ++r) cbbRelationType->addItem(fGetRelationTypeName(FLanguageID, r));
    pClear();
}

void TFrameZOR8ShowSensorTempletData::pSetMeterControl(const TMeterControl& AMeterControl) {
    FPart = fSensorLibPart(AMeterControl);
    for (QComboBox* c : {cbbSensorType, cbbRSensorType}) {
        c->clear();
        // The empty first item comes first; each type item after it carries its ID as data, which
        // pShow looks up with findData.
        c->addItem(QString());
        const TSensorTypeSumData& types = FPart.SensorTypeSumData;
        for (size_t i = 0; i < ClampedSensorTypeNum(types); ++i)
            c->addItem(fGetSensorTypeName(FLanguageID, types.SensorTypeData[i].ID),
                       types.SensorTypeData[i].ID);
    }
    pShowAgain();
}

void TFrameZOR8ShowSensorTempletData::pClear() {
    for (QLabel* l : {PanelTitle, PanelModel, PanelSN, PanelSensitivity, PanelUpper, PanelLower,
                      PanelRelationModel, PanelRUpper, PanelRLower})
        l->clear();
    for (QLabel* l : PanelParams) l->clear();
    for (QComboBox* c : {cbbSensorType, cbbRelationType, cbbRSensorType}) c->setCurrentIndex(-1);
    for (TUnitLabel* u : {FUnit, FCoefficientUnit, FRUnit}) u->pClear();
}

void TFrameZOR8ShowSensorTempletData::pShowTempletDataByID(uint8_t ATempletID) {
    TZOR8SensorTempletData t{};
    FTempletID = ATempletID;
    // ID 0, or an ID the table does not hold, clears the panels. FTempletID is still kept, so a
    // later Modified event for that ID shows it again.
    if (ATempletID == 0 ||
        !FindSensorTempletData(FPart.ZOR8ArraySensorTempletData, ATempletID, t)) {
        pClear();
        return;
    }
    pShow(t);
}

void TFrameZOR8ShowSensorTempletData::pShow(const TZOR8SensorTempletData& T) {
    PanelTitle->setText(fSensorTempletTitle(T));
    PanelModel->setText(MeterTextToString(T.ModelName));
    PanelSN->setText(MeterTextToString(T.SensorSN));
    PanelSensitivity->setText(fFormatEditNumber(T.Coefficient));
    PanelUpper->setText(fFormatEditNumber(T.SensorUpperLimit));
    PanelLower->setText(fFormatEditNumber(T.SensorLowerLimit));
    FUnit->pSetUnitClass(T.SettingUnitClass);
    FCoefficientUnit->pSetCoefficientUnit(T.SensorTypeID);
    // findData gives -1 for a type missing from the list, which leaves no item selected.
    cbbSensorType->setCurrentIndex(cbbSensorType->findData(T.SensorTypeID));
    // A relation type above 2 shows no selection rather than another type's name.
    cbbRelationType->setCurrentIndex(T.RelationType <= 2 ? T.RelationType : -1);
    cbbRSensorType->setCurrentIndex(cbbRSensorType->findData(T.RSensorTypeID));
    TSensorModelLibData relation{};
    PanelRelationModel->setText(
        fGetSensorModelLibData(T.RelationSensorID, FPart.SensorModelLibSumData, relation)
            ? MeterTextToString(relation.ModelName)
            : QString());
    PanelRUpper->setText(fFormatEditNumber(T.RSensorUpperLimit));
    PanelRLower->setText(fFormatEditNumber(T.RSensorLowerLimit));
    FRUnit->pSetUnitClass(T.RSettingUnitClass);

    // A factory sensor's set is the one of the factory model with its serial number; a set of
    // another model with the same name is another sensor's.
    float params[6] = {CAL_PARAM_A_DEFAULT, 0, 0, 0, 0, 0};
    if (T.SensorModelID == FACTORY_SENSOR_MODEL_ID) {
        const TSensorCalParamSum& sets = FPart.SensorCalParamSum;
        const int at = FindSensorCalParamIndex(sets, FACTORY_SENSOR_MODEL_ID, T.SensorSN);
        if (at >= 0)
            for (size_t k = 0; k < 6; ++k) params[k] = sets.CalParams[size_t(at)].ParamValues[k];
    }
    // As the templet page shows them, in the locale of every edit of the pages.
    for (size_t k = 0; k < 6; ++k)
        PanelParams[k]->setText(fFormatEditNumber(params[k], kParamDecimals));
}

void TFrameZOR8ShowSensorTempletData::SetTempletSum(const TZOR8ArraySensorTempletSumData& ASet) {
    FPart.ZOR8ArraySensorTempletData = ASet;
    pShowAgain();
}

void TFrameZOR8ShowSensorTempletData::OnZOR8SensorTempletModifyEvent(
    const TZOR8SensorTempletChangedData& AChange) {
    // The local table takes every change first. Only a modification of the templet on show is
    // displayed again; an add, a delete or a change to another ID triggers no pShowAgain here.
    if (!fModifySensorTempletSum(FPart.ZOR8ArraySensorTempletData, AChange)) return;
    if (AChange.ChangedType == templetchange::Modified &&
        AChange.newData.SensorTempletID == FTempletID)
        pShowAgain();
}

void TFrameZOR8ShowSensorTempletData::pModifySensorTypeSunData(const TSensorTypeSumData& ATypes) {
    FPart.SensorTypeSumData = ATypes;
    pShowAgain();
}

void TFrameZOR8ShowSensorTempletData::OnSensorCalParamModifyEvent(
    const TSensorCalParamSum& AParams) {
    FPart.SensorCalParamSum = AParams;
    pShowAgain();
}

void TFrameZOR8ShowSensorTempletData::SetSensorModelLib(const TSensorModelLibSumData& ALib) {
    FPart.SensorModelLibSumData = ALib;
    pShowAgain();
}
