// The platform services one run of a program uses.
#pragma once
#include "platform/buzzer.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"

namespace zabu::platform {

struct Platform {
    Clock& clock;
    ProcessRunner& processes;
    CellScreen& screen;
    Keyboard& keyboard;
    Buzzer& buzzer;
    FileSystem& files;
};

}  // namespace zabu::platform
