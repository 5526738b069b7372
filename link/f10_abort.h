// The f10 abort shared by the line reader and the link waits: the link is
// disconnected and the key's release is awaited.
#pragma once
#include "link/port.h"

namespace zabu::link {

// True when f10 is held and no f10 disconnect is running already.
bool f10_pressed(Ports& p);
// Disconnects, waits 10 frames and then for the release of f10.
void f10_abort(Ports& p);

}  // namespace zabu::link
