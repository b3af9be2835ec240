// The seed-pattern and post-step options as the report lists them under "options".
#pragma once

#include <nlohmann/json.hpp>

#include "app/PatternSeeds.h"
#include "app/PostSteps.h"

namespace app {

inline nlohmann::ordered_json DescribeOptions(const PatternOptions& pattern, const PostOptions& post) {
  nlohmann::ordered_json options = {{"pattern", pattern.name}};
  if (PlacesOwnSeeds(pattern)) options["randomSeed"] = pattern.randomSeed.value_or(0);
  if (pattern.impact) options["impact"] = {pattern.impact->x, pattern.impact->y, pattern.impact->z};
  if (pattern.radius) options["radius"] = *pattern.radius;
  options["islandSplit"] = post.islandSplit;
  options["density"] = post.density;
  options["hulls"] = post.hulls;
  return options;
}

}  // namespace app
