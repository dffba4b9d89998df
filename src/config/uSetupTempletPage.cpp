/*
 * Lists a meter's sensor templets and lets the user change one templet's serial number. The list
 * shows the valid templets held in the page's own copy of the meter control. Each setter replaces
 * part of that copy and refills the list, keeping the selected row where it can. Saving a serial
 * number rewrites the templet, refreshes it against the sensor types and model library, refills
 * the list and reports the change through the modify event. Sensor type and calculation parameter
 * updates are reported through their own events.
 */
#include "uSetupTempletPage.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "uAppDataDef.h"
#include "uBaseDefFunc.h"
#include "uCommonSensorFunc.h"
#include "uMeterText.h"
#include "uPublic.h"

namespace {

// Example: model "A1" with serial "123" gives "A1(123)"; an empty serial gives "A1"; an empty
// model gives "New Sensor" whatever the serial.
QString Title(const TZOR8SensorTempletData& T) {
    const QString model = MeterTextToString(T.ModelName);
    if (model.isEmpty()) return QStringLiteral("New Sensor");
    const QString sn = MeterTextToString(T.SensorSN);
    return sn.isEmpty() ? model : model + QLatin1Char('(') + sn + QLatin1Char(')');
}

}  // namespace

TSetupTempletList::TSetupTempletList(QWidget* AParent) : TSetupTempletPage(AParent) {
    setObjectName(QStringLiteral("FrameZOR8SensorTempletData"));
    auto* root = new QVBoxLayout(this);
    ListViewSensorList = Named(new QListWidget(this), "ListViewSensorList");
    root->addWidget(ListViewSensorList, 1);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(this);
    EditSensorSN = Named(new QLineEdit(this), "EditSensorSN");
    // The box takes at most 7 characters; StringToMeterText decides what reaches the templet
    // field.
    EditSensorSN->setMaxLength(7);
    BtnSave = Named(new QPushButton(this), "BtnSave");
    BtnSave->setAutoDefault(false);
    row->addWidget(label);
    row->addWidget(EditSensorSN, 1);
    row->addWidget(BtnSave);
    root->addLayout(row);
    pAddButtons(root, setupbtn::EnterChannels, setupbtn::PushTemplets);
    const TComponentTitleName& t = gComponentTitleName;
    ListViewSensorList->setAccessibleName(t.SetupFormLabelSenSorList);
    SetCaption(label, EditSensorSN, t.SetupFormLabelSN);
    BtnSave->setText(t.bSave);
    // This replaces the generic enter caption that pAddButtons set.
    FBtnEnter->setText(t.bSaveToMeter);

    connect(ListViewSensorList, &QListWidget::currentRowChanged, this, [this](int ARow) {
        const size_t n = ClampedValidTempletNum(FMeterControl.ZOR8ArraySensorTempletData);
        // A row of -1 (empty list) or a row past the valid templets clears the box.
        EditSensorSN->setText(
            ARow >= 0 && size_t(ARow) < n
                ? MeterTextToString(
                      FMeterControl.ZOR8ArraySensorTempletData.TempletData[size_t(ARow)].SensorSN)
                : QString());
    });
    connect(BtnSave, &QPushButton::clicked, this,
            [this] { pSaveSerialNumber(ListViewSensorList->currentRow(), EditSensorSN->text()); });
}

void TSetupTempletList::pInit() {
    // Only the list is cleared; the stored meter control stays.
    ListViewSensorList->clear();
}

void TSetupTempletList::pSetMeterControl(const TMeterControl& AMeterControl) {
    FMeterControl = AMeterControl;
    pRefill();
}

void TSetupTempletList::SetZOR8ArraySensorTempletSumData(
    const TZOR8ArraySensorTempletSumData& ASet) {
    FMeterControl.ZOR8ArraySensorTempletData = ASet;
    pRefill();
}

void TSetupTempletList::pRefill() {
    const int row = ListViewSensorList->currentRow();
    ListViewSensorList->clear();
    const TZOR8ArraySensorTempletSumData& set = FMeterControl.ZOR8ArraySensorTempletData;
    for (size_t i = 0; i < ClampedValidTempletNum(set); ++i)
        ListViewSensorList->addItem(Title(set.TempletData[i]));
    // The old row is clamped into the new list: row 5 with 3 items becomes 2, a former -1 becomes
    // 0, and an empty list gives -1, meaning no selection.
    ListViewSensorList->setCurrentRow(std::min(std::max(row, 0), ListViewSensorList->count() - 1));
}

void TSetupTempletList::pUpdateSensorType(const TSensorTypeSumData& ATypes) {
    FMeterControl.SensorTypeSumData = ATypes;
    // All templets are refreshed against the new types before the refill, and the whole set is
    // then reported.
    pRefreshSensorTempletSumByLib(FMeterControl.ZOR8ArraySensorTempletData, ATypes,
                                  FMeterControl.SensorModelLibSumData);
    pRefill();
    if (FOnZOR8SensorTempletSumDataChangedEvent)
        FOnZOR8SensorTempletSumDataChangedEvent(FMeterControl.ZOR8ArraySensorTempletData);
}

bool TSetupTempletList::pSaveSerialNumber(int AIndex, const QString& ASN) {
    TZOR8ArraySensorTempletSumData& set = FMeterControl.ZOR8ArraySensorTempletData;
    // An index outside the valid templets, such as -1, changes nothing and returns false.
    if (AIndex < 0 || size_t(AIndex) >= ClampedValidTempletNum(set)) return false;
    TZOR8SensorTempletData& t = set.TempletData[size_t(AIndex)];
    StringToMeterText(ASN, t.SensorSN);
    // Only this templet is refreshed, as pUpdateSensorType does for the whole set.
    pRefreshSensorTempletByLib(t, FMeterControl.SensorTypeSumData,
                               FMeterControl.SensorModelLibSumData);
    pRefill();
    // The record carries the templet, its list title and its id, all taken after the refresh.
    TZOR8SensorTempletChangedData change;
    change.ChangedType = templetchange::Modified;
    change.newData = t;
    change.newName = Title(t);
    change.NewTempletID = t.SensorTempletID;
    if (FOnZOR8SensorTempletModifyEvent) FOnZOR8SensorTempletModifyEvent(change);
    return true;
}

void TSetupTempletList::pSetCalParams(const TSensorCalParamSum& AParams) {
    FMeterControl.SensorCalParamSum = AParams;
    // The parameters are only stored and reported; the list does not show them, so it is not
    // refilled.
    if (FOnSensorCalParamModifyEvent) FOnSensorCalParamModifyEvent(FMeterControl.CommID, AParams);
}
