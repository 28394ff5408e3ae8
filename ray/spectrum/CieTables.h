// The CIE tables live in the utility library; this name stays for the ray code.
#pragma once

#include "qvutils_cie.h"
