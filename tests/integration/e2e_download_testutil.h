#pragma once
// The stored-file tests end to end share: the program in this process against a simulated meter
// with a card, what a download leaves under Data/ and in the page's data map.

#include <QDirIterator>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <cmath>

#include "inprocess_testutil.h"
#include "uFormZOR8DownLoad.h"
#include "uFrameZOR8Meter.h"
#include "uFrameZOR8RunData.h"

namespace e2edown {

using namespace e2etest;
using namespace inproc;

// Every row of a downloaded file of card file AK: indices 1..AGroups without a gap, a second
// apart, each value the card's 100 k + item + 0.01 n up to one unit factor per column.
inline void ExpectCardFile(const QString& AFile, int AK, int AGroups) {
    ASSERT_TRUE(QFileInfo::exists(AFile)) << AFile.toStdString();
    const auto rows = ReadRows(AFile);
    ASSERT_EQ(int(rows.size()), AGroups) << AFile.toStdString();
    if (rows.empty()) return;
    const auto timeOf = [&](size_t ARow) {
        return QDateTime::fromString(rows[ARow].Cells.value(2),
                                     QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    const QDateTime first = timeOf(0);
    ASSERT_TRUE(first.isValid()) << rows[0].Cells.value(2).toStdString();
    for (size_t i = 1; i < rows.size(); ++i)
        ASSERT_EQ(first.secsTo(timeOf(i)), qint64(i)) << AFile.toStdString() << " row " << i;
    const std::vector<std::pair<int, int>> columns = {{1, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 4},
                                                      {7, 5}, {8, 6}, {9, 7}, {10, 8}};
    for (const auto& [col, item] : columns) {
        double factor = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(rows[i].Index, qint64(i + 1)) << AFile.toStdString();
            const double v = rows[i].Cells.value(col).toDouble();
            const double expected = 100.0 * AK + item + 0.01 * double(i + 1);
            if (factor == 0) factor = v / expected;
            ASSERT_NEAR(v, factor * expected, std::abs(factor * expected) * 2e-6 + 1e-6)
                << AFile.toStdString() << " row " << i << " column " << col;
        }
        const bool unitFactor = std::abs(factor - 1.0) < 1e-6 || std::abs(factor - 1e-3) < 1e-9 ||
                                std::abs(factor - 1e3) < 1e-3;
        EXPECT_TRUE(unitFactor) << factor;
    }
}

inline QString DataFile(TInProcessApp& AApp, const QString& AName) {
    return AApp.Dir.Path(QStringLiteral("Data/") + AName + QStringLiteral(".csv"));
}

// Every CSV file under Data/, relative to it.
inline QStringList DataFiles(TInProcessApp& AApp) {
    const QString root = AApp.Dir.Path(QStringLiteral("Data"));
    QStringList out;
    QDirIterator it(root, {QStringLiteral("*.csv")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

inline TFrameZOR8RunData* RunData(const QString& ACommID) {
    IZOR8MeterPage* page = gZOR8ControlUSL ? gZOR8ControlUSL->fFindPage(ACommID) : nullptr;
    auto* meter = page ? qobject_cast<TFrameZOR8Meter*>(page->fWidget()) : nullptr;
    return meter ? meter->FrameZOR8RunData1 : nullptr;
}

// The data-map entry of AName on the page of ACommID.
inline QTreeWidgetItem* MapEntry(const QString& ACommID, const QString& AName) {
    IZOR8MeterPage* page = gZOR8ControlUSL ? gZOR8ControlUSL->fFindPage(ACommID) : nullptr;
    auto* meter = page ? qobject_cast<TFrameZOR8Meter*>(page->fWidget()) : nullptr;
    if (!meter) return nullptr;
    const auto found = meter->ListViewDataMap->findItems(AName, Qt::MatchExactly);
    return found.size() == 1 ? found[0] : nullptr;
}

inline int MapRows(const QString& ACommID, const QString& AName) {
    TFrameZOR8RunData* frame = RunData(ACommID);
    TZOR8CSVFileHeadList* map = frame ? frame->ZOR8CSVFileHeadList() : nullptr;
    auto it = map ? map->find(AName) : TZOR8CSVFileHeadList::iterator();
    return map && it != map->end() && it->second.csvData ? it->second.csvData->Count() : -1;
}

inline void ExpectIncompleteEntry(const QString& ACommID, const QString& AName, int AGroups,
                                  int ATotal) {
    QTreeWidgetItem* item = MapEntry(ACommID, AName);
    ASSERT_TRUE(item) << AName.toStdString();
    EXPECT_EQ(item->foreground(0).color(), QColor(0xB0, 0, 0));
    EXPECT_TRUE(
        item->toolTip(0).contains(QStringLiteral("only %1 of %2 groups").arg(AGroups).arg(ATotal)))
        << item->toolTip(0).toStdString();
    EXPECT_EQ(MapRows(ACommID, AName), AGroups);
}

class E2EDownload : public ::testing::Test {
protected:
    TSim Sim;
    TInProcessApp App;

    void StartWith(const QStringList& ASimArgs) {
        ASSERT_TRUE(Sim.Start(ASimArgs));
        App.Start({Sim.Path});
        ASSERT_TRUE(App.WaitMeter(Sim.Path)) << Sim.Out.toStdString();
        ASSERT_TRUE(App.Form->ActionDownload->isEnabled());
    }
    static void WaitList(TFormZOR8DownLoad& D) {
        ASSERT_TRUE(WaitFor([&] { return !D.ListChain()->IsRunning(); }));
    }
};

}  // namespace e2edown
