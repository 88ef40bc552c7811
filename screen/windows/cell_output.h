// The console's cell output, for a console that does not act on the
// sequences: the legacy console, which refuses the virtual terminal mode,
// and Wine's, which takes it but shows them as text. The cells a frame brings
// the display to go out through WriteConsoleOutputW in place of its bytes,
// and the cursor through the console's own calls. Each is called with the
// lock held that every frame is written under.
#pragma once

// A whole new picture through the cell output: the window blanked in the
// colours text had, nothing on it known; where the window is too small,
// the notice asking for more room.
void StartCells();
// The cells of VideoMemory into the console, where any changed, and the
// cursor where it moved or changed its shape; false where the console
// took no cells.
bool PresentCells();
