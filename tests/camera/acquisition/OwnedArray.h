#pragma once
#include "support/OwnedArray.h"
