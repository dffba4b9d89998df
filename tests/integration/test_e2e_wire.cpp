// Damaged bytes on the line, through the real program and the simulated meter on a pseudo-terminal:
// a live sample whose length field was damaged costs that sample alone; every sample after it is
// in the recording's file.

#include <algorithm>

#include "e2e_testutil.h"

using namespace e2etest;

namespace {

// The value of channel 1 (column 3) of sample n: 21 + 0.01 n, up to the column's unit factor.
double Channel1(qint64 ASample) {
    return 21.0 + 0.01 * double(ASample);
}

}  // namespace

TEST(E2EWire, ASampleWhoseLengthWasDamagedCostsOnlyItself) {
    const struct {
        const char* Damage;  // of the 15th sample: its length field's high byte 00 -> 04, or
                             // its low byte 55 -> 51
        const char* Name;
    } rows[] = {{"damage 92 4 04 15", "length high byte"},
                {"damage 92 3 04 15", "length 55 -> 51"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        TSim sim;
        ASSERT_TRUE(sim.Start(
            {"--rate", "20", "--samples", "40", "--org", "E2E-WIRE", "--sn", "E2E000WIRE"}));
        TApp app;
        ASSERT_TRUE(app.Start({sim.Path}, {}));
        ASSERT_FALSE(sim.WaitLog("host state").isEmpty()) << sim.Out.toStdString();
        ASSERT_TRUE(sim.Control(QString::fromLatin1(r.Damage)));
        ASSERT_TRUE(sim.Control("start"));
        ASSERT_FALSE(sim.WaitLog("damaged byte").isEmpty());
        ASSERT_EQ(sim.WaitRecordingStopped(), 40);

        const QStringList files = app.WaitCsvFiles(1);
        ASSERT_EQ(files.size(), 1) << app.Out.toStdString();
        const std::vector<TCsvRow> rows = ReadRows(files[0]);
        ASSERT_FALSE(rows.empty());
        // The file's first row is sample 1; sample 15 may be missing (or fetched back), every
        // other one is there once, with its own values.
        const qint64 offset = 1 - rows.front().Index;
        std::vector<qint64> samples;
        double factor = 0;
        for (const TCsvRow& row : rows) {
            const qint64 n = row.Index + offset;
            samples.push_back(n);
            const double v = row.Cells.value(3).toDouble();
            if (factor == 0) factor = v / Channel1(n);
            EXPECT_NEAR(v, factor * Channel1(n), std::abs(factor * Channel1(n)) * 2e-5)
                << "sample " << n;
        }
        std::vector<qint64> want;
        for (qint64 n = 1; n <= 40; ++n)
            if (n != 15 || std::count(samples.begin(), samples.end(), 15)) want.push_back(n);
        EXPECT_EQ(samples, want) << files[0].toStdString();
        EXPECT_TRUE(app.Terminate());
    }
}
