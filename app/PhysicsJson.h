// A fragment's rigid-body data as JSON, the same in the report and in the GLB
// node extras: box, surface area, volume, density, mass, centroid and the
// inertia tensor about the centroid (rows), all in the input's units.
#pragma once

#include "post/MassProperties.h"

namespace app {

// Json is nlohmann::json or nlohmann::ordered_json.
template <class Json>
Json PhysicsJson(const post::MassProperties& m) {
  const auto point = [](const Vec3d& p) { return Json::array({p.x, p.y, p.z}); };
  Json inertia = Json::array();
  for (const auto& row : m.inertia) inertia.push_back(Json::array({row[0], row[1], row[2]}));
  Json physics = Json::object();
  physics["boundingBox"] = Json::object({{"min", point(m.boxMin)}, {"max", point(m.boxMax)}});
  physics["surfaceArea"] = m.surfaceArea;
  physics["volume"] = m.volume;
  physics["density"] = m.density;
  physics["mass"] = m.mass;
  physics["centroid"] = point(m.centroid);
  physics["inertia"] = inertia;
  return physics;
}

}  // namespace app
