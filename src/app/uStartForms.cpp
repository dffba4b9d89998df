#include "uStartForms.h"

#include "uFormSensorSN.h"

TStartForms::TStartForms() : FFormSensorSN(std::make_unique<TFormSensorSN>()) {
    FFormSensorSN->pInit();
    FormSensorSN = FFormSensorSN.get();
}

TStartForms::~TStartForms() = default;
