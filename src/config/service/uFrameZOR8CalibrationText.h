#pragma once
// What the calibration page's two source files share: its prompts in the current language and the
// shape of its requests.

#include <QString>
#include <cstdint>

#include "uRequestChain.h"

namespace calpage {

// The prompts of the page; languages other than the three show none.
enum class TPrompt { Stored, Written, ParamInit, Step };
QString PromptText(TPrompt AWhat, const QString& AName = QString());

TChainRequest Request(uint8_t ADataType, uint8_t ACmd, const QString& APrompt,
                      const QString& AWhat);

}  // namespace calpage
