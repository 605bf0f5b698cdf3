#pragma once
// The read/write modes of the bus-visible items of front ends.

// The read/write mode of a bus-visible item, compared without letter case
// and surrounding blanks: "Read" 1, "Write" 2, "Read/Write", "ReadWrite" and
// "Read Write" 3, "Constant" 4; a null pointer, an empty text or any other
// text 0. Callers read 1 and 3 as read-back, 2 and 3 as writeable and 4 as
// an item without bus ports.
int GetRWMode(const char* text);
