// The opening sequence played before the dialogue.
#pragma once

void OpenScreen();
