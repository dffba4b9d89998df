#pragma once
// "Search New Meter": lists every serial port and recognised USB device, marks those that belong
// to a connected meter, and greets the others one at a time (uMeterScan); the row of the device
// greeted says that it waits for an answer. Start is disabled while a walk runs; Exit or the
// close box close the window at once and stop the walk: the device in work is left to its
// detection, whose end the service layer still takes (a meter found gets its page).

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
};
