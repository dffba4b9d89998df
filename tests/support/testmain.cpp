// Test entry point: a QApplication exists for every test, so widget and event-loop tests can run.
// A test program of a library without widgets gets a QCoreApplication and no display at all.
#include <gtest/gtest.h>

#ifdef ZOR8_TEST_NO_WIDGETS
#include <QCoreApplication>
using TTestApplication = QCoreApplication;
#else
#include <QApplication>
using TTestApplication = QApplication;
#endif

#ifdef ZOR8_SANITIZED
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Programs a test starts (ZOR8-Lab, zor8-sim) are sanitizer builds too, but their reports would
// only reach a pipe the test may never read, and a leak report comes after the test has its
// answer. So they write their reports into a folder of this process, and a report found there
// when a test ends fails that test.
class TChildSanitizerReports : public ::testing::EmptyTestEventListener {
public:
    explicit TChildSanitizerReports(const QString& ADir) : FDir(ADir) {
        const QByteArray logPath = "log_path=" + QFile::encodeName(FDir + "/report");
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            const QByteArray given = qgetenv(name);
            qputenv(name, given.isEmpty() ? logPath : given + ':' + logPath);
        }
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        const QString reports = Collect();
        if (!reports.isEmpty())
            ADD_FAILURE() << "a program this test started reported:\n" << reports.toStdString();
    }
    // The reports written so far, each taken once.
    QString Collect() {
        QString all;
        const QDir dir(FDir);
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly)) all += QString::fromLocal8Bit(f.readAll());
            f.close();
            f.remove();
        }
        return all;
    }

private:
    QString FDir;
};

}  // namespace
#endif

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    TTestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
#ifdef ZOR8_SANITIZED
    const QTemporaryDir reportDir;
    if (!reportDir.isValid()) {
        std::fprintf(stderr, "no folder for the sanitizer reports of started programs\n");
        return 1;
    }
    auto* reports = new TChildSanitizerReports(reportDir.path());  // the listener list owns it
    // Ahead of the result printer, so that a report fails the test before its result is printed.
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    ::testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
    listeners.Append(reports);
    if (printer) listeners.Append(printer);
    const int rc = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    // Leaks are looked for now, while the application object lives: whatever the tests lost is
    // unreachable already, and what Qt's own teardown leaves behind (its network thread, for one,
    // depending on timing) is not the program's. A leak ends the process with a failing code.
    __lsan_do_leak_check();
#endif
    const QString late = reports->Collect();
    if (!late.isEmpty()) {
        std::fprintf(stderr, "a program the tests started reported:\n%s\n", qPrintable(late));
        return 1;
    }
    return rc;
#else
    return RUN_ALL_TESTS();
#endif
}
