#pragma once
// What the fuzz targets of the request chains share: the application object their timers need,
// a folder for the files they write, and a frame of the business logic filled from fuzz bytes.

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "../tests/support/meterrecord_testutil.h"
#include "uCommHandle.h"
#include "uMeterControl.h"

namespace fuzzframe {

// The one application object of the process, made on the first call unless the target made its
// own (a QApplication for widgets).
inline void EnsureApp(const char* AName) {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(AName), nullptr};
    static QCoreApplication app(argc, argv);
}

// A folder of the process for the files a target writes, in memory where the system has it: the
// program syncs what it saves, which on a disk costs more than the rest of a run.
inline QString ScratchDir() {
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/zor8-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/zor8-fuzz-XXXXXX"));
    return dir.path();
}

// AFrame as the business logic hands it on: type, command and up to a frame's worth of payload.
inline void Fill(TCmdHandleData& AFrame, uint8_t AType, uint8_t ACmd, const uint8_t* P, size_t L) {
    std::memset(static_cast<void*>(&AFrame), 0, sizeof AFrame);
    const size_t n = std::min(L, CMD_HANDLE_VALUE_SIZE - 1);
    AFrame.DataType = AType;
    AFrame.CmdChar = ACmd;
    AFrame.ParamNum = int32_t(n);
    if (n > 0 && P) std::memcpy(AFrame.ArrayCharValue, P, n);
}

// A record list of one ZOR-8 meter on AID, made on the first call: what a frame reader asks of the
// meter a frame came from.
inline TMeterControlList& OneMeterList(const QString& AID) {
    static TMeterControlList list = [&] {
        TMeterControlList l;
        TMeterControl m;
        m.CommID = AID;
        m.MeterModel = METER_MODEL_ZOR8;
        TMeterRecordTestPeer::Put(l, AID, m);
        return l;
    }();
    return list;
}

}  // namespace fuzzframe
