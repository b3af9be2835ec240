// Choice of the working-unit mapping.
#include "app/Normalization.h"

#include <algorithm>
#include <cmath>

namespace app {

Normalization ChooseNormalization(const Box& box, int seedCount) {
  Normalization mapping;
  mapping.centre = box.Center();
  const double diagonal = Length(box.Size());
  if (!(diagonal > 0.0)) return mapping;
  const double cells = std::max(1, seedCount);
  const double workingDiagonal = std::max(kMinWorkingDiagonal, kWorkingCellSize * std::cbrt(cells));
  // A power of two, so that scaling and scaling back are exact in floating point.
  mapping.scale = std::exp2(std::round(std::log2(workingDiagonal / diagonal)));
  return mapping;
}

}  // namespace app
