#pragma once
// Writing a meter's sensor tables, without widgets: the model library (0xA8), the calculation
// parameter sets (0xAA, continued in parts when the meter takes only some of them) and the sensor
// templets (0xA7), in this order, each only when asked for. One set is in flight at a time and
// the next is sent only after the meter has acknowledged the previous one; a refusal, silence or
// an acknowledgement that cannot be one ends the chain with a clear line.

#include <QString>
#include <functional>
#include <optional>

#include "uRequestChain.h"
#include "uSensorLibDef.h"

class TSensorLibWriteChain : public TRequestChain {
    Q_OBJECT
public:
    using TRequestChain::TRequestChain;

    // What to write; an empty table is not written.
    struct TPlan {
        std::optional<TSensorModelLibSumData> Lib;
        std::optional<TSensorCalParamSum> CalParams;
        std::optional<TZOR8ArraySensorTempletSumData> Templets;
        bool fIsEmpty() const { return !Lib && !CalParams && !Templets; }
    };

    // Starts the writes of APlan; false when there is nothing to write or the first set could not
    // be sent.
    bool Start(const TPlan& APlan);

    // Each table once the meter has acknowledged it: the library as the meter now holds it (the
    // acknowledgement's own image when it carries a whole library, else the one written), the
    // parameter sets and templets as written.
    std::function<void(const TSensorModelLibSumData&)> FOnLibWritten;
    std::function<void(const TSensorCalParamSum&)> FOnCalParamsWritten;
    std::function<void(const TZOR8ArraySensorTempletSumData&)> FOnTempletsWritten;

    // A library acknowledgement carries the library when its length is 10 + 35 x its count.
    static bool fLibFromAck(const TCmdHandleData& AData, TSensorModelLibSumData& ALib);

protected:
    void OnAnswer(const TCmdHandleData& AData) override;

private:
    void pNext();
    void pSendLib();
    void pSendCalParams(size_t AIndex, size_t ACount, uint8_t AAddDataID,
                        const TSensorCalParamSum& AHead);
    void pSendTemplets();
    void pOnLibAck(const TCmdHandleData& AData);
    void pOnCalParamAck(const TCmdHandleData& AData);
    void pOnTempletAck(const TCmdHandleData& AData);

    TPlan FPlan;
    bool FCalIsPiece = false;  // the parameter sets in flight are a continuation
    size_t FCalFrom = 0;       // its first set
};
