// The start's offer of what journals kept, in the real main window (in this process, its boxes
// answered by the test): each answer of the box and what it leaves on disk and in the window.

#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include "inprocess_testutil.h"
#include "journal_testutil.h"
#include "labmeter_testutil.h"
#include "uFrameZOR8Meter.h"
#include "uLiveRecording.h"
#include "uMeterRecordings.h"
#include "uZOR8CsvFile.h"

using namespace inproc;

namespace {

// A recording of ASamples samples that a program left in its journal in the current folder,
// stopped (not saved) or cut off.
void LeaveRecording(const QString& AName, uint32_t ASamples, bool AStopped) {
    TMeterRecordings rec;
    rec.Open();
    const TMeterControl meter = labmeter::MakeMeter();
    rec.Live().Open(meter, AName, 1);
    for (uint32_t k = 1; k <= ASamples; ++k)
        ASSERT_NE(rec.Live().TakeSample(meter, labmeter::MakeFullSample(k), false),
                  TLiveRecording::TTaken::None);
    if (AStopped)
        rec.Live().Stop(3, false);
    else
        ASSERT_TRUE(rec.Live().File()->Journal->fFlush());
}

struct TOfferCase {
    const char* Name;
    const char* Button;  // the box's button clicked; nullptr: the box closed without one
    bool SureToDiscard;  // the answer to "delete them for good?"
    int JournalsLeft;
    QStringList Files;    // under Data/
    int ListedOnCsvPage;  // entries of the CSV file page, -1: no such page
};

const TOfferCase kCases[] = {
    {"Open", "Open", false, 2, {}, 2},
    {"Save", "Save", false, 0, {"Lab1/A0001_recovered.csv", "Lab1/A0002_recovered.csv"}, -1},
    {"DiscardSure", "Discard", true, 0, {}, -1},
    {"DiscardNotSure", "Discard", false, 2, {}, -1},
    {"Later", "Later", false, 2, {}, -1},
    {"Closed", nullptr, false, 2, {}, -1},
};

class RecoveryOffer : public ::testing::TestWithParam<TOfferCase> {
public:
    // Two recordings a program left in journals: one stopped but not saved, one cut off.
    void LeaveJournals() {
        LeaveRecording(QStringLiteral("A0001"), 5, true);
        LeaveRecording(QStringLiteral("A0002"), 3, false);
    }
    QStringList DataFiles() const {
        return journaltest::CsvFilesUnder(App.Dir.Path(QStringLiteral("Data")));
    }
    int JournalsLeft() const {
        return int(journaltest::JournalFiles(App.Dir.Path(QStringLiteral("Data/.journal"))).size());
    }
    // Entries of the CSV file page's data map; -1 without such a page.
    static int ListedOnCsvPage() {
        for (int i = 0; i < USL_TAB_COUNT; ++i) {
            const TZOR8TabControlData& rec = gZOR8ControlUSL->TabControlData(i);
            if (rec.ControlType != ControlType_CSV_FILE || !rec.FrameMeter) continue;
            auto* page = qobject_cast<TFrameZOR8Meter*>(rec.FrameMeter->fWidget());
            return page ? page->ListViewDataMap->topLevelItemCount() : -1;
        }
        return -1;
    }

    TInProcessApp App;
};

TEST_P(RecoveryOffer, EachAnswerLeavesWhatItSays) {
    const TOfferCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(LeaveJournals());
    ASSERT_EQ(JournalsLeft(), 2);
    QString text;
    App.Prompter.Answer = c.SureToDiscard;
    App.Prompter.FOnDialog = [&](QDialog* ADialog) {
        auto* box = qobject_cast<QMessageBox*>(ADialog);
        if (!box) return int(QDialog::Rejected);
        text = box->text();
        if (c.Button)
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QLatin1String(c.Button)) b->click();
        return int(QDialog::Accepted);
    };
    App.Start({});
    ASSERT_TRUE(
        WaitFor([&] { return App.Prompter.DialogTitles.contains("Recovered recordings"); }));
    // Both recordings are named with their samples and how they ended.
    EXPECT_TRUE(text.contains(QStringLiteral("A0001 (Lab1): 5 samples"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("stopped but not saved"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("A0002 (Lab1): 3 samples"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("cut off while recording"))) << text.toStdString();
    ASSERT_TRUE(WaitFor([&] { return DataFiles() == c.Files; }))
        << DataFiles().join(' ').toStdString();
    EXPECT_EQ(JournalsLeft(), c.JournalsLeft);
    EXPECT_EQ(ListedOnCsvPage(), c.ListedOnCsvPage);
    EXPECT_EQ(WasTold(App.Prompter, QStringLiteral("for good")),
              std::string(c.Name).rfind("Discard", 0) == 0);
    for (const QString& f : c.Files) {
        TZOR8CSVFileHead back;
        back.Rows();
        ASSERT_TRUE(fReadFromZOR8CSVFile(App.Dir.Path(QStringLiteral("Data/") + f), back));
        EXPECT_EQ(back.csvData->Count(), f.contains("A0001") ? 5 : 3) << f.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, RecoveryOffer, ::testing::ValuesIn(kCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(RecoveryOfferPage, AnOpenedRecordingIsSavedFromTheCsvPageAndItsJournalGoes) {
    TInProcessApp app;
    ASSERT_NO_FATAL_FAILURE(LeaveRecording(QStringLiteral("A0001"), 4, false));
    app.Prompter.FOnDialog = [&](QDialog* ADialog) {
        if (auto* box = qobject_cast<QMessageBox*>(ADialog))
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QLatin1String("Open")) b->click();
        return int(QDialog::Accepted);
    };
    app.Start({});
    TFrameZOR8Meter* page = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (int i = 0; i < USL_TAB_COUNT && !page; ++i) {
            const TZOR8TabControlData& rec = gZOR8ControlUSL->TabControlData(i);
            if (rec.ControlType == ControlType_CSV_FILE && rec.FrameMeter)
                page = qobject_cast<TFrameZOR8Meter*>(rec.FrameMeter->fWidget());
        }
        return page && page->ListViewDataMap->topLevelItemCount() == 1;
    }));
    QTreeWidgetItem* item = page->ListViewDataMap->topLevelItem(0);
    EXPECT_EQ(item->text(0), QStringLiteral("A0001"));
    EXPECT_TRUE(item->toolTip(0).contains(QStringLiteral("A0001_recovered.csv")));
    page->ListViewDataMap->setCurrentItem(item);
    item->setSelected(true);
    // Save, as the main window's action does on the page in front.
    ASSERT_TRUE(app.Form->ActionSave->isEnabled());
    app.Form->ActionSave->trigger();
    ASSERT_TRUE(WaitFor([&] {
        return QFile::exists(app.Dir.Path(QStringLiteral("Data/Lab1/A0001_recovered.csv")));
    }));
    EXPECT_TRUE(journaltest::JournalFiles(app.Dir.Path(QStringLiteral("Data/.journal"))).isEmpty());
    EXPECT_TRUE(WasTold(app.Prompter, QStringLiteral("is saved")));
}

}  // namespace
