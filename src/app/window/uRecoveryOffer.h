#pragma once
// At the start, the recordings that journals kept (the program crashed, or a session end could
// not save them) are offered back in one box: open them on the CSV file page (to look at them and
// save them there), save them now as <name>_recovered.csv, discard them (asked again), or decide
// later (offered at the next start again). Nothing is removed without the user's word.
//
// ZOR8_RECOVERY=open|save|discard|later answers the box without showing it (tests, unattended
// runs); then "zor8-lab: recovery <answer> <count>" goes to stdout once it is done.

class QWidget;
class TZOR8ControlUSL;

enum class TRecoveryChoice { Open, Save, Discard, Later };

// Looks for journals left behind and offers what they hold. Main thread only.
void pOfferRecoveredRecordings(QWidget* AOwner, TZOR8ControlUSL* AService);
