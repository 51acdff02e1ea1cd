// The host layer: what the system's code calls on the platform.
#pragma once

#include "base.h"
#include "files.h"
#include "modules.h"
#include "registry.h"
#include "section.h"
#include "sync.h"
#include "text.h"
#include "timeapi.h"
#include "winerror.h"
#include "wintypes.h"
