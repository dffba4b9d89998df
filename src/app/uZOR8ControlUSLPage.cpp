#include "uZOR8ControlUSLPage.h"

// The meter frames are not part of the program yet: no page can be made.
std::unique_ptr<IZOR8MeterPage> fNewZOR8MeterPage(int, TTabSheet*, const QString&) {
    return nullptr;
}
