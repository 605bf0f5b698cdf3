#include "mbits_support.h"
