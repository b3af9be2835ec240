// Halton pairs: radical inverses in base 2 and a second base, in float.
#include "sampler/InteriorSampler.h"

namespace {

// Mirrors the binary digits of i behind the point: 6 (110) adds 0.25 and 0.125, giving 0.375. An i
// of 0 gives 0.
float RadicalInverseBase2(int64_t i) {
  float f = 0.5f, sum = 0.0f;
  for (; i > 0; i >>= 1) {
    if (i & 1) sum += f;
    f *= 0.5f;
  }
  return sum;
}

// The same for any base from 2 up; with base 1 the loop would not end. In base 3, 5 (12) gives 2/3
// + 1/9 = 7/9.
float RadicalInverse(int64_t i, int base) {
  const float inv = 1.0f / static_cast<float>(base);
  float f = inv, sum = 0.0f;
  for (; i > 0; i /= base) {
    const int digit = static_cast<int>(i % base);
    if (digit != 0) sum += static_cast<float>(digit) * f;
    f *= inv;
  }
  return sum;
}

}  // namespace

// Pair k belongs to index first + k, so values needs room for 2 * count floats.
void FillHaltonTable(float* values, int64_t count, int base, int64_t first) {
  for (int64_t k = 0; k < count; ++k) {
    values[2 * k] = RadicalInverseBase2(first + k);
    values[2 * k + 1] = RadicalInverse(first + k, base);
  }
}
