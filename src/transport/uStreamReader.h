#pragma once
// The receive loop of a port that delivers a byte stream (a serial line, a TCP socket): what is
// waiting is read in blocks and each block handed to the port's receiver, on the main thread.

#include <QIODevice>
#include <QString>

#include "uBaseUnit.h"
#include "uTransportDef.h"

class TStreamReader {
public:
    // AUnit: the port that owns this reader and logs for it; ABlockText: its debug line for a
    // block of ACount bytes (the length only: a block may hold part of an access password).
    TStreamReader(TBaseUnit& AUnit, int AMaxReadBytes, QString ATag,
                  QString (*ABlockText)(int ACount));

    void SetReceiver(TCommReceiveEvent AEvent) { FReceiver = std::move(AEvent); }
    // True while pReadAll runs, also when a receiver has opened a nested event loop.
    bool fIsReading() const { return FReading; }

    // Everything waiting on ADevice, in blocks of at most AMaxReadBytes, each handed to the
    // receiver set at that moment with ACommID. A receiver that throws is logged and the next
    // block read. Ends when nothing waits, the device closes or goes, or the unit is freed by a
    // receiver. Entered again from a receiver's nested event loop it returns at once: the outer
    // call reads on.
    void pReadAll(QIODevice* ADevice, const QString& ACommID);

private:
    TBaseUnit& FUnit;
    int FMaxReadBytes;
    QString FTag;
    QString (*FBlockText)(int ACount);
    TCommReceiveEvent FReceiver;
    bool FReading = false;
};
