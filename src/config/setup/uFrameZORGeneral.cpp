/*
 * Builds and runs the general page of the setup frame: the company name, the remaining-storage
 * figures, the sample rate and, for each sensor type, its default unit class. pInit copies the
 * setup facts, the meter's sample rate and its sensor-type table, and fills the lists while
 * FIsEnableModified is off and signals are blocked; it turns editing on only at the end. Picking a
 * sensor type refills the unit-class list with that type's default selected. Picking a unit class
 * writes it into the FSensorTypes copy and raises FOnSensorTypeModifyEvent.
 * pGetParticalMeterControl hands back the sample rate, the name only when it was edited, and the
 * edited type table.
 */
#include "uFrameZORGeneral.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "uAppDataDef.h"
#include "uCommonSensorFunc.h"
#include "uDictBLL.h"
#include "uListControls.h"
#include "uMeterText.h"
#include "uProtocolDef.h"
#include "uPublic.h"
#include "uSetupRules.h"
#include "uUICommonFunc.h"

namespace {

// What the user may type; a name the meter holds at the field's full 20 bytes is shown whole.
constexpr int kTypedNameChars = 19;

// C carries the item's code. CType carries a second code: the type's default unit class in the
// sensor-type list, the sensor type in the unit-class list, and 0 for sample rates.
QVariant CodeRecord(uint8_t AC, uint8_t ACType) {
    _CbbItemItemData r;
    r.C = AC;
    r.CType = ACType;
    return QVariant::fromValue(r);
}

}  // namespace

TFrameZORGeneral::TFrameZORGeneral(QWidget* AParent) : TSetupPage(AParent) {
    setObjectName(QStringLiteral("FrameZORGeneral"));
    FEnterUnlessPush = true;
    pBuild();
    pSetCaptions();
}

void TFrameZORGeneral::pBuild() {
    auto* root = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout;
    LabelCompanyName = Named(new QLabel(this), "LabelCompanyName");
    EditCompanyName = Named(new QLineEdit(this), "EditCompanyName");
    EditCompanyName->setMaxLength(kTypedNameChars);
    nameRow->addWidget(LabelCompanyName);
    nameRow->addWidget(EditCompanyName, 1);
    root->addLayout(nameRow);
    // The note's limit is one byte less than the field, which matches kTypedNameChars for the
    // 20-byte field.
    FNameFit = new TFitNote(this, EditCompanyName, sizeof(TZOR8MeterCurrentState::OrgName) - 1);
    root->addWidget(FNameFit);

    gbBaseData = Named(new QGroupBox(this), "gbBaseData");
    auto* base = new QGridLayout(gbBaseData);
    LabelRemainData = Named(new QLabel(gbBaseData), "LabelRemainData");
    PanelHRemainBytes = MakeValuePanel(gbBaseData, QStringLiteral("PanelHRemainBytes"));
    LabelAbort = Named(new QLabel(gbBaseData), "LabelAbort");
    PanelRemainTime = MakeValuePanel(gbBaseData, QStringLiteral("PanelRemainTime"));
    base->addWidget(LabelRemainData, 0, 0);
    base->addWidget(PanelHRemainBytes, 0, 1);
    base->addWidget(LabelAbort, 1, 0);
    base->addWidget(PanelRemainTime, 1, 1);
    base->setColumnStretch(1, 1);
    root->addWidget(gbBaseData);

    rgSampleRate = Named(new TRadioGroup(this), "rgSampleRate");
    rgSampleRate->SetColumns(5);
    root->addWidget(rgSampleRate);

    gbSensorType = Named(new QGroupBox(this), "gbSensorType");
    auto* types = new QGridLayout(gbSensorType);
    LabelSensorType = Named(new QLabel(gbSensorType), "LabelSensorType");
    cbbSensorType = Named(new QComboBox(gbSensorType), "cbbSensorType");
    LabelDefaultUnitClass = Named(new QLabel(gbSensorType), "LabelDefaultUnitClass");
    cbbUnitClass = Named(new QComboBox(gbSensorType), "cbbUnitClass");
    types->addWidget(LabelSensorType, 0, 0);
    types->addWidget(cbbSensorType, 0, 1);
    types->addWidget(LabelDefaultUnitClass, 1, 0);
    types->addWidget(cbbUnitClass, 1, 1);
    types->setColumnStretch(1, 1);
    root->addWidget(gbSensorType);
    root->addStretch(1);
    pAddButtons(root, setupbtn::EnterGeneral, setupbtn::PushSensorTypes);

    connect(cbbSensorType, &QComboBox::currentIndexChanged, this,
            [this] { cbbSensorTypeChange(); });
    connect(cbbUnitClass, &QComboBox::currentIndexChanged, this, [this] { cbbUnitClassChange(); });
    // The time is recomputed only once remaining bytes are known. Until FHasRemain is set, a click
    // leaves the panels as they are.
    connect(rgSampleRate, &TRadioGroup::Clicked, this, [this] {
        if (FHasRemain) pShowRemainData();
    });
}

void TFrameZORGeneral::pSetCaptions() {
    const TComponentTitleName& t = gComponentTitleName;
    SetCaption(LabelCompanyName, EditCompanyName, t.SetupCompanyName);
    FNameFit->pSetField(t.SetupCompanyName);
    gbBaseData->setTitle(t.SetupFormgbBaseData);
    SetCaption(LabelRemainData, PanelHRemainBytes, t.SetupFormLabelRemain);
    SetCaption(LabelAbort, PanelRemainTime, t.SetupFormLabelAbort);
    rgSampleRate->setTitle(t.SetupSampleRate);
    gbSensorType->setTitle(t.SetupFormgbSensorType);
    SetCaption(LabelSensorType, cbbSensorType, t.SetupFormLabelSensorType);
    SetCaption(LabelDefaultUnitClass, cbbUnitClass, t.SetupFormLabelSensorUnit);
    pSetButtonCaptions();
}

void TFrameZORGeneral::pInit(const TSetupFacts& AFacts, const TZOR8MeterCurrentState& AState,
                             const TSensorTypeSumData& ATypes) {
    // Off while the lists are refilled, so that the change handlers treat no fill as a user edit.
    FIsEnableModified = false;
    FFacts = AFacts;
    FSampleRate = AState.SampleRate;
    FSensorTypes = ATypes;
    // FMeterTypes keeps the table as the meter sent it, while FSensorTypes collects the user's
    // default-class edits.
    FMeterTypes = ATypes;
    pSetCaptions();
    // Figures from a previous meter must not be used for this one.
    FRemainBytes = 0;
    FHasRemain = false;
    pFillSensorTypeList();
    pFillSampleRates();
    SetCompanyName(MeterTextToString(AState.OrgName));
    if (cbbSensorType->count() > 0) {
        // Blocked so that picking the first type does not go through cbbSensorTypeChange; its unit
        // classes are shown directly instead.
        const QSignalBlocker block(cbbSensorType);
        cbbSensorType->setCurrentIndex(0);
        pShowUnitClassesOf(fGetSelectedChar(cbbSensorType));
    } else {
        // With no sensor types, the unit-class list is emptied so that a previous meter's classes
        // do not linger.
        pClearItemData(cbbUnitClass);
    }
    // This comes after pFillSampleRates, because the selection looks the code up among the new
    // items.
    SetSampleRate(FSampleRate);
    PanelHRemainBytes->clear();
    PanelRemainTime->clear();
    FIsEnableModified = true;
}

void TFrameZORGeneral::pFillSensorTypeList() {
    const QSignalBlocker block(cbbSensorType);
    pClearItemData(cbbSensorType);
    const TSensorTypeSumData& types = FSensorTypes;
    for (size_t i = 0; i < ClampedSensorTypeNum(types); ++i) {
        const TSensorTypeData& t = types.SensorTypeData[i];
        cbbSensorType->addItem(fGetSensorTypeName(FLanguageID, t.ID),
                               CodeRecord(t.ID, t.DefaultUnitClass));
    }
    // No type is selected until pInit picks the first one.
    cbbSensorType->setCurrentIndex(-1);
}

void TFrameZORGeneral::pExit() {
    pClearItemData(rgSampleRate);
}

void TFrameZORGeneral::pFillSampleRates() {
    TArrayDict rows;
    if (gDictBLL) gDictBLL->fGetDictDataByProgPID(rows, QStringLiteral("SampleRate"));
    const TZOR8FactoryData& f = FFacts.Factory;
    // Only the rates listed in the factory's code set are offered.
    rows = fFilterDictByCodeSet(rows, f.SampleRateSet, sizeof f.SampleRateSet, f.SampleRateNumber);
    pClearItemData(rgSampleRate);
    for (const TBDict& row : rows) rgSampleRate->AddItem(row.Name, CodeRecord(row.ValueChar, 0));
}

void TFrameZORGeneral::pFillUnitClasses(uint8_t ASensorType) {
    const QSignalBlocker block(cbbUnitClass);
    pClearItemData(cbbUnitClass);
    const TSensorUnitClassSumData& classes = FFacts.UnitClasses;
    for (size_t i = 0; i < ClampedClassNumber(classes); ++i) {
        const TSensorUnitClassData& c = classes.UnitClassData[i];
        // Only classes belonging to the given sensor type are listed, each tagged with that type.
        if (c.SensorTypeID == ASensorType)
            cbbUnitClass->addItem(MeterTextToString(c.ClassName),
                                  CodeRecord(c.UnitClassID, ASensorType));
    }
    cbbUnitClass->setCurrentIndex(-1);
}

void TFrameZORGeneral::pShowUnitClassesOf(uint8_t ASensorType) {
    pFillUnitClasses(ASensorType);
    uint8_t cls = 0;
    // The default is selected with signals blocked so it is not written back as a user choice. If
    // the type has no default, nothing is selected.
    if (fGetSensorTypeDefaultUnitClass(FSensorTypes, ASensorType, cls)) {
        const QSignalBlocker block(cbbUnitClass);
        cbbUnitClass->setCurrentIndex(fGetItemIndexByChar(cbbUnitClass, cls));
    }
}

void TFrameZORGeneral::cbbSensorTypeChange() {
    if (!FIsEnableModified) return;
    // The refill below must not reach cbbUnitClassChange as an edit.
    const TQuiet quiet(FIsEnableModified);
    pShowUnitClassesOf(fGetSelectedChar(cbbSensorType));
}

void TFrameZORGeneral::cbbUnitClassChange() {
    // Both lists must have a selection; a refill leaves the unit-class list at -1.
    if (!FIsEnableModified || cbbSensorType->currentIndex() < 0 || cbbUnitClass->currentIndex() < 0)
        return;
    const uint8_t type = fGetSelectedChar(cbbSensorType);
    const uint8_t cls = fGetSelectedChar(cbbUnitClass);
    fSetSensorTypeDefaultUnitClass(FSensorTypes, type, cls);
    // The whole edited table is passed on, together with the meter's CommID.
    if (FOnSensorTypeModifyEvent) FOnSensorTypeModifyEvent(FFacts.CommID, FSensorTypes);
}

QString TFrameZORGeneral::CompanyName() const {
    return EditCompanyName->text();
}

void TFrameZORGeneral::SetCompanyName(const QString& AName) {
    FShownName = AName;
    FNameFit->pSetMeterText(AName);
    // The limit is widened to fit a longer name already held by the meter, so that the name is
    // shown whole.
    EditCompanyName->setMaxLength(std::max<int>(kTypedNameChars, int(AName.size())));
    EditCompanyName->setText(AName);
}

QString TFrameZORGeneral::fCompanyNameLeftOut() const {
    // A name left unedited goes back as its bytes, so nothing is reported as left out.
    return fCompanyNameEdited() ? FNameFit->fLeftOut() : QString();
}

bool TFrameZORGeneral::fCompanyNameEdited() const {
    return EditCompanyName->text() != FShownName;
}

bool TFrameZORGeneral::fCheckInput(QString& AProblem, QWidget*& AWhere) const {
    if (!fCompanyNameEdited()) return true;
    AProblem = fMeterTextProblem(gComponentTitleName.SetupCompanyName, CompanyName());
    AWhere = EditCompanyName;
    return AProblem.isEmpty();
}

TZOR8SampleRate TFrameZORGeneral::SampleRate() const {
    TZOR8SampleRate rate = FSampleRate;
    const uint8_t code = fGetSelectedChar(rgSampleRate);
    if (code == 255) return rate;  // none of the offered ones: the meter keeps its own
    if (code == rate.SampleRateCode) return rate;  // the meter's own, as it sent it
    // A new code needs its seconds recomputed. For example, if the meter sent code 3 and the user
    // picks 5, the returned record carries 5 with its interval derived by
    // SamplingIntervalToSeconds.
    rate.SampleRateCode = code;
    SamplingIntervalToSeconds(rate);
    return rate;
}

void TFrameZORGeneral::SetSampleRate(const TZOR8SampleRate& ARate) {
    FSampleRate = ARate;
    const int i = fGetItemIndexByChar(rgSampleRate, ARate.SampleRateCode);
    // A rate that is not offered selects nothing, because pFillSampleRates left the group empty of
    // selection. SampleRate then returns FSampleRate unchanged.
    if (i >= 0) rgSampleRate->SetItemIndex(i);
}

void TFrameZORGeneral::pGetParticalMeterControl(TMeterControl& AMeterControl) const {
    AMeterControl.ZOR8MeterCurrentState.SampleRate = SampleRate();
    // An untouched name is not rewritten, so the record keeps the meter's bytes.
    if (fCompanyNameEdited()) pSetOrgName(AMeterControl.ZOR8MeterCurrentState, CompanyName());
    AMeterControl.SensorTypeSumData = FSensorTypes;
}

void TFrameZORGeneral::pShowRemainData() {
    // SampleRate() is used so that the chosen rate counts before it is saved. With nothing chosen,
    // the meter's own code is used.
    const int64_t seconds =
        fRemainSeconds(FRemainBytes, FFacts.ChannelNumber, FFacts.Factory.EM_SupportAT != 0,
                       SampleRate().SampleRateCode);
    PanelHRemainBytes->setText(QString::number(FRemainBytes));
    // When no text results, the panel keeps whatever it showed before.
    if (const auto text = fRemainTimeText(gSystemRunData.LanguageID, seconds))
        PanelRemainTime->setText(*text);
}
