// The full screens of the run flow itself: the notice, the agreement and the destination
// menu.
#pragma once

#include "screens/screens.h"

namespace quenby {

void NoticeScreen();
int AgreementScreen();
int DestinationMenu();  // 1 master diskettes, 2 hard disk copy

}  // namespace quenby
