/*
 * Builds the meter search dialog: a three-column list (port, linked device, state) with Start and
 * Exit buttons. pInitScanList hands the ports and USB paths to the scan object and adds one row
 * per entry, in entry order. The scan's EntryChanged signal then refreshes a single row by index,
 * and Finished re-enables Start. Rows must therefore be built before a walk starts, because row
 * and entry indices have to match.
 */
#include "uFormScanMeter.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "uAppDataDef.h"
#include "uPublic.h"

// FScan is parented to the dialog, so it is destroyed with it.
TFormScanMeter::TFormScanMeter(QWidget* AParent) : QDialog(AParent), FScan(new TMeterScan(this)) {
    setObjectName(QStringLiteral("FormScanMeter"));
    const TComponentTitleName& t = gComponentTitleName;
    setWindowTitle(t.ScanMeterFormTitle);
    auto* root = new QVBoxLayout(this);
    gbList = new QGroupBox(t.ScanMeterFormListTitle, this);
    gbList->setObjectName(QStringLiteral("gbList"));
    auto* gl = new QVBoxLayout(gbList);
    ListViewScanList = new QTreeWidget(gbList);
    ListViewScanList->setObjectName(QStringLiteral("ListViewScanList"));
    ListViewScanList->setAccessibleName(t.ScanMeterFormListTitle);
    ListViewScanList->setRootIsDecorated(false);
    ListViewScanList->setHeaderLabels(
        {t.ScanMeterFormPort, t.ScanMeterFormLinked, t.ScanMeterFormState});
    ListViewScanList->setColumnWidth(0, 140);
    ListViewScanList->setColumnWidth(1, 160);
    ListViewScanList->header()->setStretchLastSection(true);
    gl->addWidget(ListViewScanList);
    root->addWidget(gbList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FBtnStart = new QPushButton(t.bStart, this);
    FBtnStart->setObjectName(QStringLiteral("BtnStart"));
    FBtnExit = new QPushButton(t.bExit, this);
    FBtnExit->setObjectName(QStringLiteral("BtnExit"));
    // Without auto-default, pressing Enter in the list presses neither button.
    FBtnStart->setAutoDefault(false);
    FBtnExit->setAutoDefault(false);
    buttons->addWidget(FBtnStart);
    buttons->addWidget(FBtnExit);
    root->addLayout(buttons);
    resize(520, 360);

    // The language is copied once, before any walk can start.
    FScan->FLanguageID = gSystemRunData.LanguageID;
    connect(FBtnStart, &QPushButton::clicked, this, &TFormScanMeter::OnBtnStartClick);
    // Exit goes through the reject override, so it stops the walk just as the close box does.
    connect(FBtnExit, &QPushButton::clicked, this, &TFormScanMeter::reject);
    connect(FScan, &TMeterScan::EntryChanged, this, &TFormScanMeter::pShowEntry);
    connect(FScan, &TMeterScan::Finished, this, &TFormScanMeter::pOnFinished);
}

void TFormScanMeter::pInitScanList(const QStringList& APorts, const QStringList& AUSBPaths) {
    FScan->pInitScanList(APorts, AUSBPaths);
    ListViewScanList->clear();
    // Row n shows entry n; pShowEntry relies on this order.
    for (const TScanMeterData& e : FScan->Entries()) {
        auto* item = new QTreeWidgetItem(ListViewScanList, {e.ShowName, e.DeviceName, e.StateName});
        item->setTextAlignment(1, Qt::AlignCenter);
        item->setTextAlignment(2, Qt::AlignCenter);
    }
}

void TFormScanMeter::pShowEntry(int AIndex) {
    QTreeWidgetItem* item = ListViewScanList->topLevelItem(AIndex);
    // Skips an index with no row and one past the entries, such as one sent after the list was
    // rebuilt.
    if (!item || AIndex >= int(FScan->Entries().size())) return;
    const TScanMeterData& e = FScan->Entries()[size_t(AIndex)];
    item->setText(1, e.DeviceName);
    item->setText(2, e.StateName);
}

void TFormScanMeter::OnBtnStartClick() {
    // Disabling first blocks a second click; when Start returns false the button comes back here,
    // otherwise pOnFinished re-enables it.
    FBtnStart->setEnabled(false);
    if (!FScan->Start()) FBtnStart->setEnabled(true);
}

void TFormScanMeter::pOnFinished() {
    FBtnStart->setEnabled(true);
}

void TFormScanMeter::reject() {
    // The walk goes no further. The device in work is left to its detection, which ends by
    // itself; a meter it finds still gets its page from the service layer.
    FScan->Stop();
    QDialog::reject();
}
