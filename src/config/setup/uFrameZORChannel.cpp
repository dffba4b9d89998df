/*
 * Builds a meter's channel setup page from per-channel tabs and one shared sensor-templet list.
 * Each TFrameChannelSub tab shows a channel's status, averaging switch, hot-flow range codes,
 * units and chosen templet, and reads them back into its own copy of the channel record.
 * TFrameSensorTempletData edits the templet table: it adds at the end, removes from the end, and
 * edits a row through the modal TFormSensorTempletData dialog. After each change, TFrameZORChannel
 * hands the whole table to every tab. pInit fills the tabs first and then the list; pSaveData
 * reads every tab, shown or hidden, and takes the templets from the list.
 */
#include "uFrameZORChannel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "uAppDataDef.h"
#include "uDictBLL.h"
#include "uListControls.h"
#include "uMeterText.h"
#include "uPrompter.h"
#include "uPublic.h"
#include "uSetupRules.h"
#include "uUICommonFunc.h"

namespace {

// Indexed by SensorThermType, so only values 0 to 3 are valid; both users check the value is below
// 4 before indexing. The empty first entry is what a type of 0 shows.
const char* const cThermTypes[] = {"", "T", "K", "T,K,R,S,B"};

// An empty model name falls back to a fixed caption, so every list row and combo item has visible
// text.
QString TempletName(const TSensorTempletData& T) {
    const QString name = MeterTextToString(T.SensorModelName);
    return name.isEmpty() ? QStringLiteral("New Sensor") : name;
}

// Selects by the char code each item carries, not by row, so the choice survives whatever order
// the dictionary filled the combo in.
void SelectChar(QComboBox* ABox, uint8_t ACode) {
    ABox->setCurrentIndex(fGetItemIndexByChar(ABox, ACode));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TFrameChannelSub::TFrameChannelSub(QWidget* AParent) : QWidget(AParent) {
    const TComponentTitleName& t = gComponentTitleName;
    auto* form = new QFormLayout(this);
    rgStatus = Named(new TRadioGroup(t.SetupChannelIsValid, this), "rgStatus");
    rgSampleAverage =
        Named(new TRadioGroup(t.SetupIsAutoSampleDataAverage, this), "rgSampleAverage");
    form->addRow(rgStatus);
    form->addRow(rgSampleAverage);
    auto combo = [&](const char* AName, const QString& ACaption) {
        auto* c = Named(new QComboBox(this), AName);
        c->setAccessibleName(ACaption);
        form->addRow(ACaption, c);
        return c;
    };
    cbbRangeModel = combo("cbbRangeModel", t.SetupHotFlowRangeModel);
    cbbRangeType = combo("cbbRangeType", t.SetupHotFlowRangeType);
    cbbRange = combo("cbbRange", t.SetupRange);
    cbbHotFlowUnit = combo("cbbHotFlowUnit", t.SetupHotFlowUnit);
    cbbTemperatureUnit = combo("cbbTemperatureUnit", t.SetupTemperatureUnit);
    cbbSensorTemplet = combo("cbbSensorTemplet", t.SetupSelectSensor);
    PanelSensorSN = MakeValuePanel(this, QStringLiteral("PanelSensorSN"));
    PanelThermocouple = MakeValuePanel(this, QStringLiteral("PanelThermocouple"));
    PanelCoefficient = MakeValuePanel(this, QStringLiteral("PanelCoefficient"));
    form->addRow(t.SetupLabelSensorSN, PanelSensorSN);
    form->addRow(t.SetupSelectTC, PanelThermocouple);
    form->addRow(t.SetupLabelSensibility, PanelCoefficient);
    connect(cbbSensorTemplet, &QComboBox::currentIndexChanged, this, [this] { pShowTemplet(); });
}

void TFrameChannelSub::pInit(const TMeterControl& AMeterControl, int AChannelIndex) {
    // The index is clamped to 0..3, so an index of 5 reads channel 3 rather than running past the
    // channel array.
    FData = AMeterControl.ChannelRunConfigData[size_t(std::clamp(AChannelIndex, 0, 3))];
    const int lang = gSystemRunData.LanguageID;
    pFillRadioGroupByProgPID(rgStatus, QStringLiteral("RadioGroupOperator"), false, lang);
    pFillRadioGroupByProgPID(rgSampleAverage, QStringLiteral("RadioGroupOperator"), false, lang);
    pFillComboByProgPID(cbbRangeModel, QStringLiteral("HotFlowRangeModel"), false);
    pFillComboByProgPID(cbbRangeType, QStringLiteral("HotFlowRangeType"), false);
    pFillComboByProgPID(cbbRange, QStringLiteral("HotFlowDoubleRange"), false);
    pFillComboByProgPID(cbbHotFlowUnit, QStringLiteral("HotFlowUnit"), false);
    // With no dictionary object the rows stay empty and the unit combo is left with no items.
    TArrayDict rows;
    if (gDictBLL) gDictBLL->fGetDictDataByProgPID(rows, QStringLiteral("TemperatureUnit"));
    pFillComboByDictArray(cbbTemperatureUnit, rows, false);
    pBoolToRadioGroup(rgStatus, FData.DefIsValid != 0);
    pBoolToRadioGroup(rgSampleAverage, FData.IsAutoSampleDataAverage != 0);
    SelectChar(cbbRangeModel, FData.HotFlowRangeModel);
    SelectChar(cbbRangeType, FData.HotFlowRangeType);
    SelectChar(cbbRange, FData.HotFlowRange);
    SelectChar(cbbHotFlowUnit, FData.HotFlowUnit);
    // Temperature units are matched by integer item data, unlike the char-coded combos above.
    cbbTemperatureUnit->setCurrentIndex(
        fGetItemIndexByInt(cbbTemperatureUnit, FData.TemperatureUnit));
    // Runs last because it reselects FData.SensorTempletNo, which must already be loaded from the
    // meter record.
    SetTemplets(AMeterControl.ArraySensorTempletData);
}

void TFrameChannelSub::SetTemplets(const TArraySensorTempletData& ATemplets) {
    FTemplets = ATemplets;
    pClearItemData(cbbSensorTemplet);
    // Capped at SENSOR_TEMPLET_NUM, so a count larger than the array can hold never indexes past
    // it.
    const size_t n = std::min<size_t>(FTemplets.ValidTempletNum, SENSOR_TEMPLET_NUM);
    for (size_t i = 0; i < n; ++i) {
        _CbbItemItemData r;
        // The item carries the templet's SensorID, which is what the channel stores as
        // SensorTempletNo, not the row position.
        r.C = FTemplets.SensorTempletData[i].SensorID;
        cbbSensorTemplet->addItem(TempletName(FTemplets.SensorTempletData[i]),
                                  QVariant::fromValue(r));
    }
    SelectChar(cbbSensorTemplet, FData.SensorTempletNo);
    pShowTemplet();
}

void TFrameChannelSub::pShowTemplet() {
    const int i = cbbSensorTemplet->currentIndex();
    // Rows are added in array order from 0, so a valid combo row is also the array index; -1
    // (nothing selected) clears all three panels.
    if (i < 0 || i >= int(SENSOR_TEMPLET_NUM)) {
        PanelSensorSN->clear();
        PanelThermocouple->clear();
        PanelCoefficient->clear();
        return;
    }
    const TSensorTempletData& t = FTemplets.SensorTempletData[size_t(i)];
    PanelSensorSN->setText(MeterTextToString(t.SensorSN));
    PanelThermocouple->setText(
        QString::fromLatin1(t.SensorThermType < 4 ? cThermTypes[t.SensorThermType] : ""));
    PanelCoefficient->setText(fFormatEditNumber(t.SensorCoefficient));
}

// Combos with no selection leave their field as loaded, so an empty range dictionary keeps the
// meter's HotFlowRange. Fields this tab never shows go back unchanged.
TChannelRunConfigData TFrameChannelSub::ChannelRunConfigData() {
    FData.DefIsValid = fRadioGroupToBool(rgStatus) ? 1 : 0;
    FData.IsAutoSampleDataAverage = fRadioGroupToBool(rgSampleAverage) ? 1 : 0;
    auto code = [](QComboBox* ABox, uint8_t& AField) {
        if (ABox->currentIndex() >= 0) AField = fGetSelectedChar(ABox);
    };
    code(cbbRangeModel, FData.HotFlowRangeModel);
    code(cbbRangeType, FData.HotFlowRangeType);
    code(cbbRange, FData.HotFlowRange);
    code(cbbHotFlowUnit, FData.HotFlowUnit);
    if (cbbTemperatureUnit->currentIndex() >= 0)
        FData.TemperatureUnit = uint8_t(fGetSelectedInt(cbbTemperatureUnit));
    code(cbbSensorTemplet, FData.SensorTempletNo);
    return FData;
}

// ---------------------------------------------------------------------------------------------

TFormSensorTempletData::TFormSensorTempletData(QWidget* AParent) : QDialog(AParent) {
    setObjectName(QStringLiteral("FormSensorTempletData"));
    const TComponentTitleName& t = gComponentTitleName;
    setWindowTitle(t.SetupFormgbSelectSensor);
    auto* form = new QFormLayout(this);
    EditName = Named(new QLineEdit(this), "EditName");
    EditSN = Named(new QLineEdit(this), "EditSN");
    EditCoefficient = Named(new QLineEdit(this), "EditCoefficient");
    cbbThermType = Named(new QComboBox(this), "cbbThermType");
    // The combo rows follow cThermTypes, so a row index is the SensorThermType value itself.
    for (const char* name : cThermTypes) cbbThermType->addItem(QString::fromLatin1(name));
    EditName->setMaxLength(10);
    EditSN->setMaxLength(10);
    const std::pair<QWidget*, QString> rows[] = {{EditName, t.SetupFormLabelModel},
                                                 {EditSN, t.SetupFormLabelSN},
                                                 {EditCoefficient, t.SetupFormLabelSensitivity},
                                                 {cbbThermType, t.SetupSelectTC}};
    for (const auto& [w, caption] : rows) {
        w->setAccessibleName(caption);
        form->addRow(caption, w);
    }
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(t.bOK, QDialogButtonBox::AcceptRole);
    buttons->addButton(t.bCancel, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void TFormSensorTempletData::SetData(const TSensorTempletData& AData) {
    FData = AData;
    EditName->setText(MeterTextToString(AData.SensorModelName));
    EditSN->setText(MeterTextToString(AData.SensorSN));
    EditCoefficient->setText(fFormatEditNumber(AData.SensorCoefficient));
    // A type of 4 or more shows as row 0 rather than indexing past the table.
    cbbThermType->setCurrentIndex(AData.SensorThermType < 4 ? AData.SensorThermType : 0);
}

TSensorTempletData TFormSensorTempletData::Data() const {
    // Starts from the record given to SetData, so fields not on the dialog, SensorID among them,
    // go back unchanged.
    TSensorTempletData d = FData;
    StringToMeterText(EditName->text(), d.SensorModelName);
    StringToMeterText(EditSN->text(), d.SensorSN);
    // Text that does not parse as a number keeps the previous coefficient instead of writing zero.
    if (const auto v = fParseEditNumber(EditCoefficient->text())) d.SensorCoefficient = float(*v);
    // No selection (-1) is stored as type 0.
    d.SensorThermType = uint8_t(std::max(cbbThermType->currentIndex(), 0));
    return d;
}

// ---------------------------------------------------------------------------------------------

TFrameSensorTempletData::TFrameSensorTempletData(QWidget* AParent) : QWidget(AParent) {
    const TComponentTitleName& t = gComponentTitleName;
    auto* row = new QHBoxLayout(this);
    ListTemplets = Named(new QListWidget(this), "ListTemplets");
    ListTemplets->setAccessibleName(t.SetupFormgbSensorList);
    row->addWidget(ListTemplets, 1);
    auto* buttons = new QVBoxLayout;
    BtnAdd = Named(new QPushButton(t.bAdd, this), "BtnAdd");
    BtnDelete = Named(new QPushButton(t.bDelete, this), "BtnDelete");
    BtnModify = Named(new QPushButton(t.bUpdate, this), "BtnModify");
    for (QPushButton* b : {BtnAdd, BtnDelete, BtnModify}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    row->addLayout(buttons);
    connect(BtnAdd, &QPushButton::clicked, this, [this] { pAdd(); });
    connect(BtnDelete, &QPushButton::clicked, this, [this] { pDelete(); });
    connect(BtnModify, &QPushButton::clicked, this, [this] { pModify(); });
}

void TFrameSensorTempletData::SetTemplets(const TArraySensorTempletData& ATemplets) {
    FTemplets = ATemplets;
    pRefill();
}

void TFrameSensorTempletData::pRefill() {
    ListTemplets->clear();
    const size_t n = std::min<size_t>(FTemplets.ValidTempletNum, SENSOR_TEMPLET_NUM);
    for (size_t i = 0; i < n; ++i)
        ListTemplets->addItem(TempletName(FTemplets.SensorTempletData[i]));
}

void TFrameSensorTempletData::pRaise(int32_t AType, const TSensorTempletData& AData,
                                     uint8_t ADeleted, uint8_t ANew) {
    if (!FOnSensorChangedEvent) return;
    TSensorChangedData d;
    d.ChangedType = AType;
    d.newData = AData;
    d.newName = TempletName(AData);
    d.DeletedSensorNo = ADeleted;
    d.NewSensorNo = ANew;
    FOnSensorChangedEvent(d);
}

void TFrameSensorTempletData::pAdd() {
    // No-op when the table is full. The new templet sits at position ValidTempletNum and its
    // SensorID is the new count, so with 3 templets the added one gets ID 4, and coefficient 1.0.
    if (FTemplets.ValidTempletNum >= SENSOR_TEMPLET_NUM) return;
    TSensorTempletData& t = FTemplets.SensorTempletData[FTemplets.ValidTempletNum];
    t = ZeroWireRecord<TSensorTempletData>();
    t.SensorID = ++FTemplets.ValidTempletNum;
    t.SensorCoefficient = 1.0f;
    pRefill();
    pRaise(templetchange::Added, t, 0, t.SensorID);
}

void TFrameSensorTempletData::pDelete() {
    // Only the last templet is removed, and never the only one left: with one templet the button
    // does nothing. The change carries the removed ID and 1 as the new number.
    if (FTemplets.ValidTempletNum < 2) return;
    const TSensorTempletData gone = FTemplets.SensorTempletData[--FTemplets.ValidTempletNum];
    pRefill();
    pRaise(templetchange::Deleted, gone, gone.SensorID, 1);
}

void TFrameSensorTempletData::pModify() {
    const int i = ListTemplets->currentRow();
    // The row is checked against the same capped count that pRefill listed, so a stale or absent
    // selection does nothing.
    if (i < 0 || i >= int(std::min<size_t>(FTemplets.ValidTempletNum, SENSOR_TEMPLET_NUM))) return;
    TFormSensorTempletData form(this);
    form.SetData(FTemplets.SensorTempletData[size_t(i)]);
    // Cancelling leaves the table as it was and raises no change.
    if (Prompter().ExecModal(&form) != QDialog::Accepted) return;
    FTemplets.SensorTempletData[size_t(i)] = form.Data();
    pRefill();
    // Modified carries no deleted number and the edited templet's own ID as the new one.
    pRaise(templetchange::Modified, FTemplets.SensorTempletData[size_t(i)], 0,
           FTemplets.SensorTempletData[size_t(i)].SensorID);
}

// ---------------------------------------------------------------------------------------------

TFrameZORChannel::TFrameZORChannel(QWidget* AParent) : TSetupPage(AParent) {
    setObjectName(QStringLiteral("FrameZORChannel"));
    auto* root = new QVBoxLayout(this);
    pcChannels = Named(new QTabWidget(this), "pcChannels");
    for (size_t i = 0; i < FrameChannelSub.size(); ++i) {
        FrameChannelSub[i] = new TFrameChannelSub(pcChannels);
        FrameChannelSub[i]->setObjectName(QStringLiteral("FrameChannelSub%1").arg(i + 1));
        pcChannels->addTab(FrameChannelSub[i],
                           gComponentTitleName.tabChannelName + QString::number(i + 1));
    }
    FrameSensorTempletData1 = new TFrameSensorTempletData(this);
    FrameSensorTempletData1->setObjectName(QStringLiteral("FrameSensorTempletData1"));
    root->addWidget(pcChannels, 2);
    root->addWidget(FrameSensorTempletData1, 1);
    pAddButtons(root, setupbtn::EnterChannels, setupbtn::PushRunConfig);
    // The change record is ignored: every tab gets the full table and reselects its own
    // SensorTempletNo by ID.
    FrameSensorTempletData1->FOnSensorChangedEvent = [this](const TSensorChangedData&) {
        for (TFrameChannelSub* p : FrameChannelSub)
            p->SetTemplets(FrameSensorTempletData1->Templets());
    };
}

void TFrameZORChannel::pInit(const TMeterControl& AMeterControl) {
    const uint8_t model = AMeterControl.MeterFactoryData.ChannelModel;
    // ChannelModel 1 shows one tab and 2 shows two; any other value, such as 0 or 3, shows all
    // four.
    const int shown = model == 1 ? 1 : model == 2 ? 2 : 4;
    // The fixed tab order lets SetPageShown place a tab back in its own slot when it is shown
    // again.
    const std::vector<QWidget*> order(FrameChannelSub.begin(), FrameChannelSub.end());
    for (int i = 0; i < int(FrameChannelSub.size()); ++i) {
        FrameChannelSub[size_t(i)]->pInit(AMeterControl, i);
        SetPageShown(pcChannels, order, FrameChannelSub[size_t(i)], i < shown,
                     gComponentTitleName.tabChannelName + QString::number(i + 1));
    }
    // Filled after the tabs. Each tab already took the same table in its own pInit, so the list
    // and the combos start out alike.
    FrameSensorTempletData1->SetTemplets(AMeterControl.ArraySensorTempletData);
}

void TFrameZORChannel::pSaveData(TMeterControl& AMeterControl) {
    for (size_t i = 0; i < FrameChannelSub.size(); ++i)
        AMeterControl.ChannelRunConfigData[i] = FrameChannelSub[i]->ChannelRunConfigData();
    // Templets are saved from the list, the only copy that add, delete and modify change.
    AMeterControl.ArraySensorTempletData = FrameSensorTempletData1->Templets();
}
