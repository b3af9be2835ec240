// Base of reference-counted objects of the core library. Exported by the module
// for other modules; the plug-in itself does not use it.
#pragma once

#include <cstdint>

#include "host/Export.h"

namespace Basquor {

class KLASTOR_EXPORT ReferenceCounted {
 public:
  // Starts with a reference count of 0.
  ReferenceCounted();

  int32_t ReferenceCount() const { return referenceCount; }

 protected:
  int32_t referenceCount;
};

}  // namespace Basquor
