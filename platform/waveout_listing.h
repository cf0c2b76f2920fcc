// The sound devices by number, as the programs print them (dmdevices,
// dmplay --list-devices): the numbers DmSetDevNum and DmSetOutputDev take.
#pragma once

namespace platform {

// Prints the list on standard output; answers the exit status the programs
// give: 0, or 1 when there is no sound device (said on the one line).
int PrintWaveOutDevices();

}  // namespace platform
