#pragma once
// "Search New Meter": lists every serial port and recognised USB device, marks those that belong
// to a connected meter, and greets the others one at a time (uMeterScan). Start is disabled while
// a walk runs; Exit or the close box during a walk stop it after the device in work, and the
// window closes when that device has reported back.

#include <QDialog>

#include "uMeterScan.h"

class QGroupBox;
class QPushButton;
class QTreeWidget;

class TFormScanMeter : public QDialog {
    Q_OBJECT
public:
    explicit TFormScanMeter(QWidget* AParent = nullptr);

    // The walk (its functions are set by the opener before pInitScanList).
    TMeterScan& Scan() { return *FScan; }
    // Fills the list from the ports and USB device paths.
    void pInitScanList(const QStringList& APorts, const QStringList& AUSBPaths);

    void OnBtnStartClick();
    void reject() override;

    QTreeWidget* ListView() const { return ListViewScanList; }
    QPushButton* BtnStart() const { return FBtnStart; }
    QPushButton* BtnExit() const { return FBtnExit; }

private:
    void pShowEntry(int AIndex);
    void pOnFinished();

    TMeterScan* FScan = nullptr;
    QGroupBox* gbList = nullptr;
    QTreeWidget* ListViewScanList = nullptr;
    QPushButton* FBtnStart = nullptr;
    QPushButton* FBtnExit = nullptr;
    bool FCloseWhenDone = false;
};
