#pragma once
// The sensor meter of the support folder, with the prompter of the dialog tests.

#include "../app/shell_testutil.h"
#include "sensormeter_testutil.h"

namespace sltest {

using shelltest::TFakePrompter;
using shelltest::TPrompterScope;
using shelltest::WasTold;

}  // namespace sltest
