// Every continuation record the journey owner holds, for the files that
// create, destroy or read them.
#pragma once

#include "flow/actions/casting_continuation.h"
#include "flow/actions/rest_continuation.h"
#include "flow/actions/shoot_candidate.h"
#include "flow/actions/spell_map_work.h"
#include "flow/journey/item_use_continuation.h"
#include "flow/services/smith_continuation.h"
#include "flow/services/training_continuation.h"
