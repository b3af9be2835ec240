/*
 * Defines the constructor out of line, so its code is compiled into this module.
 */
#include "host/ReferenceCounted.h"

namespace Basquor {

ReferenceCounted::ReferenceCounted() : referenceCount(0) {}

}  // namespace Basquor
