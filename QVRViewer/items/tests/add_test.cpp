#include "ItemsFixture.h"
