#pragma once

// The tune as a test sets it up: written straight into the owner's model, as a file or the
// amplifier would have handed it over, without an edit, an undo step or a word to the worker.
// Only tests get past the owner; the layer test keeps the sources from doing so.
#include "core/model/TuneOwner.h"

namespace vantrel::test {

struct TuneOwnerAccess {
    static ParameterModel& Model(TuneOwner& owner) { return owner.m_model; }
};

}  // namespace vantrel::test
