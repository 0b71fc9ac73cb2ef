#pragma once
// Tags the scene data puts on objects, spelled as the content spells them.

#include <string_view>

namespace nagar::tags {

inline constexpr std::string_view Player = "Player";     // the playable character's root
inline constexpr std::string_view NPC = "NPC";           // pedestrians and patrolmen
inline constexpr std::string_view PoliceAI = "PoliceAI"; // armed officers
inline constexpr std::string_view Vehicle = "Vehicle";   // drivable and traffic vehicles
inline constexpr std::string_view Car = "Car";           // traffic cars
inline constexpr std::string_view PoliceCar = "PoliceCar";
inline constexpr std::string_view Train = "Train";
inline constexpr std::string_view Tire = "Tire";
inline constexpr std::string_view Ragdoll = "Ragdoll";
inline constexpr std::string_view OtherRagdoll = "OtherRagdoll";
inline constexpr std::string_view Weapon = "Weapon";
inline constexpr std::string_view Water = "Water";
inline constexpr std::string_view Human = "Human";
inline constexpr std::string_view Pos = "Pos"; // teleport targets
inline constexpr std::string_view LoseControl = "LoseControl";
inline constexpr std::string_view Fire = "Fire";         // a fire a character's hand reaches toward
inline constexpr std::string_view Untagged = "Untagged"; // plain world geometry

} // namespace nagar::tags
