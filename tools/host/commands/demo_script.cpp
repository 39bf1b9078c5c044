#include "commands/subcommands.h"

// About ten seconds: a pan with its refreshes, a diagonal, a stop, a zoom, a
// preset and the seven buttons.
const char DEMO_SCRIPT[] = R"(# pan right at a middle speed; the timer's refresh keeps it going
move 300 0 0
wait 2100
stop
wait 400
# pan left and tilt up, faster
move -3000 1200 0
wait 1600
stop
# zoom in, then stop the zoom
move 0 0 1
wait 1600
move 0 0 0
wait 300
# go to preset 5, then the drive and switch commands
preset 5
exec 19 1
exec 19 0
exec 33
wait 300
# the seven buttons: the menu opens, is worked, and closes again
press OPEN_CLOSE_MENU
wait 400
press NORTH
wait 400
press SOUTH
wait 400
press WEST
wait 400
press EAST
wait 400
press OK
wait 400
press OPEN_MENU_S
wait 400
press OPEN_CLOSE_MENU
)";
