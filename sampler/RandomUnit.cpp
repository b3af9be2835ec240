// The process-wide generator and its float conversion.
#include <cmath>

#include "sampler/InteriorSampler.h"

std::mt19937& SamplerRandomGenerator() {
  static std::mt19937 generator(5489u);
  return generator;
}

// A double holds all 32 bits exactly, so only the narrowing rounds: inputs from 0xFFFFFF80 up give
// exactly 1.0f.
float UnitFloatFromBits(uint32_t bits) { return static_cast<float>(static_cast<double>(bits) * 0x1p-32); }

float RandomUnit() { return UnitFloatFromBits(static_cast<uint32_t>(SamplerRandomGenerator()())); }
