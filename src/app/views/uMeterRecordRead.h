#pragma once
// How the views of a meter page read the meter's record: through the page that holds it, at each
// use. No view keeps a copy of its own, so every view of a page shows the one record, and a view
// told that the record changed lays itself out from what the record holds then.

#include <functional>

#include "uMeterControl.h"

using TMeterRecordRead = std::function<const TMeterControl&()>;

// What a view reads before it is given its page's record: a meter without channels.
inline const TMeterControl& fNoMeterRecord() {
    static const TMeterControl none{};
    return none;
}

// Reads ARecord, which outlives the reader (a view shown without a page).
inline TMeterRecordRead fReadRecordAt(const TMeterControl& ARecord) {
    return [record = &ARecord]() -> const TMeterControl& { return *record; };
}
