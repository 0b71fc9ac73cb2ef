#pragma once
// What a gun's shot does to a pedestrian: its row in the shot resolution.

namespace nagar {

class ShotHitRows;

namespace shotrows {
inline constexpr float Pedestrians = 7;
} // namespace shotrows

// A shot into a pedestrian ends on a corpse; a living one turns on the shooter, falls and loses
// 10..79 health (the sniper rifle: 5..17), and a head shot kills it (the sniper: 10 more).
void AddPedestrianShotRow(ShotHitRows& rows);

} // namespace nagar
