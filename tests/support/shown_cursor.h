// The cursor the X display shows now, by the name its maker gave it (the host names the system
// cursors after the cursor font's glyphs, "left_ptr", "hand2", "watch", and a module's cursor
// "host-cursor-<resource>"): what the user sees, asked of the display itself.
#pragma once

#include <string>

namespace testing_support {

// Empty without a display or when the cursor has no name.
std::string ShownCursorName();

}  // namespace testing_support
