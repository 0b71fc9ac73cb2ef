/*
 * Holds the bodies kinematic from Start until Space is pressed, then releases them and disables
 * the animator so that it stops driving the bones.
 */
#include "RagdollScript.h"

#include "PlayerControl.h"
#include "engine/anim/Animator.h"
#include "engine/input/Input.h"
#include "engine/physics/CharacterMover.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Runtime.h"

namespace nagar {

void RagdollScript::SetBodiesKinematic(bool kinematic) {
    for (RigidBody* body : gameObject().GetComponentsInChildren<RigidBody>(true))
        body->SetKinematic(kinematic);
}

void RagdollScript::Start() { SetBodiesKinematic(true); }

void RagdollScript::Tick() {
    Input* input = scene().runtime().FindService<Input>();
    if (!input || !input->GetKeyDown(Key::Space)) return;
    // The player component is optional. When present it gets its control flags and mover switched
    // on, and the bodies are released either way.
    if (auto* player = GetComponent<PlayerControl>()) {
        player->loseControl = false;
        player->controlable = true;
        if (player->_characterController) player->_characterController->enabled = true;
    }
    SetBodiesKinematic(false);
    if (auto* animator = GetComponent<Animator>()) animator->enabled = false;
}

} // namespace nagar
