// The form layer in one include.
#pragma once

#include "TStringGrid.h"
#include "VclAnswers.h"
#include "VclApplication.h"
#include "VclDialogs.h"
#include "VclErrorBox.h"
#include "VclFields.h"
#include "VclForms.h"
