// The meter scan's window: Start while a walk runs, what the device in work waits for, Exit
// during a walk and without one.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include "meterscan_testutil.h"
#include "uFormScanMeter.h"

using scantest::MeterScanTest;

namespace {

class FormScanMeterTest : public MeterScanTest {
protected:
    void SetUp() override {
        MeterScanTest::SetUp();
        Form = std::make_unique<TFormScanMeter>();
        Form->Scan().FLanguageID = 2;
        Form->Scan().FGetMeter = Scan.FGetMeter;
        Form->Scan().FScanDevice = Scan.FScanDevice;
        Opens = {QStringLiteral("A"), QStringLiteral("B")};
        Form->pInitScanList({QStringLiteral("A"), QStringLiteral("B")}, {});
    }
    QString Shown(int ARow) const { return Form->ListView()->topLevelItem(ARow)->text(2); }
    std::unique_ptr<TFormScanMeter> Form;
};

TEST_F(FormScanMeterTest, StartIsDisabledWhileAWalkRunsAndEnabledAfterIt) {
    Form->BtnStart()->click();
    EXPECT_FALSE(Form->BtnStart()->isEnabled());
    EXPECT_TRUE(Form->Scan().IsScanning());
    Form->BtnStart()->click();  // nothing happens: one walk at a time
    EXPECT_EQ(Greeted, QStringList{QStringLiteral("A")});
    Form->Scan().OnDetectEnd(QStringLiteral("A"), 2, 1);
    EXPECT_EQ(Shown(0), QStringLiteral("No Meter."));
    EXPECT_FALSE(Form->BtnStart()->isEnabled());
    Form->Scan().OnDetectEnd(QStringLiteral("B"), 2, 1);
    EXPECT_FALSE(Form->Scan().IsScanning());
    EXPECT_TRUE(Form->BtnStart()->isEnabled());
}

TEST_F(FormScanMeterTest, TheDeviceInWorkSaysWhatItWaitsForAndExitClosesAtOnce) {
    QSignalSpy finished(Form.get(), &QDialog::finished);
    Form->BtnStart()->click();
    EXPECT_EQ(Shown(0), QStringLiteral("Waiting for an answer..."));
    EXPECT_EQ(Shown(1), QStringLiteral("Ready To Scanning..."));
    // A silent device: Exit does not wait for its detection's own give-up.
    Form->BtnExit()->click();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(Form->Scan().IsScanning());
    // Its result, when it comes, starts nothing more.
    Form->Scan().OnDetectEnd(QStringLiteral("A"), 2, 1);
    EXPECT_EQ(Greeted, QStringList{QStringLiteral("A")});
}

TEST_F(FormScanMeterTest, ExitWithoutAWalkClosesAtOnce) {
    QSignalSpy finished(Form.get(), &QDialog::finished);
    Form->BtnExit()->click();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(Greeted.isEmpty());
}

}  // namespace
