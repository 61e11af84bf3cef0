// The names of the data fields of a filling step. A field looked up under a misspelt name reads as
// missing (NaN values), so every reader and writer takes its name from here.
#pragma once

namespace brtm::fem::field {

// Scalars of every step.
inline constexpr const char* kTime = "time";
inline constexpr const char* kVacuum = "vacuum";
inline constexpr const char* kThreshold = "threshold";
inline constexpr const char* kViscosity = "viscosity";

// Results of both filling solvers.
inline constexpr const char* kFillFactor = "fillFactor";
inline constexpr const char* kFillTime = "fillTime";
inline constexpr const char* kVelocity = "velocity";

// The control-volume solver's nodal inflow.
inline constexpr const char* kFlowRate = "flowRate";

// The level-set solver's front and its transport.
inline constexpr const char* kLevelSet = "levelSet";
inline constexpr const char* kNodalVelocity = "nVelocity";
inline constexpr const char* kVelocityChange = "dVelocity";
inline constexpr const char* kDeltaTime = "deltaTime";

} // namespace brtm::fem::field
